#pragma once

#include "platform/LifelineLauncher.h"

#include <QList>

#include <memory>
#include <vector>

namespace quelvar {

// Simulated lifeline children. Each launch is recorded with what became of the child, so a test
// sees whether it was stopped, whether its lifeline was closed, and whether it acted (its lifeline
// closed while it was still running, as when the program dies).
class SimLifelineLauncher final : public LifelineLauncher {
public:
    struct Child {
        QString path;
        QStringList arguments;
        qint32 pid = 0;
        bool running = true;
        bool stopped = false;
        bool lifelineClosed = false;
        bool acted = false;
    };

    Launch launch(const QString& path, const QStringList& arguments) override;

    // Later launches fail with this error; an empty error lets them succeed again.
    void setLaunchError(const QString& error) { m_launchError = error; }
    // Every child launched so far, oldest first, as it is now.
    QList<Child> children() const;
    // The child exits on its own, without acting.
    void endChild(qsizetype index);

private:
    std::vector<std::shared_ptr<Child>> m_children;
    QString m_launchError;
    qint32 m_nextPID = 7000;
};

} // namespace quelvar
