#pragma once

#include "core/WelcomeTour.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quelvar {

// The live state of one open tour: its fixed steps and notes, the step shown, and the actions the
// tour window wires in. One per tour window; main thread only.
//
// The views see the step shown as its raw value in `current` ("" for the welcome screen), the
// steps as raw values and the notes as maps (symbol, titleKey, detailKey, setUpIn, feature).
class WelcomeTourModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool isUpdate READ isUpdate CONSTANT)
    Q_PROPERTY(QString badgeKey READ badgeKey CONSTANT)
    Q_PROPERTY(QStringList steps READ stepNames CONSTANT)
    Q_PROPERTY(QVariantList notes READ noteMaps CONSTANT)
    Q_PROPERTY(QString current READ currentName WRITE setCurrentName NOTIFY currentChanged)
    Q_PROPERTY(bool trayShowsIcon READ trayShowsIcon NOTIFY trayShowsIconChanged)

public:
    using Action = std::function<void()>;

    WelcomeTourModel(WelcomeTour::Occasion occasion, QString version, bool hasBattery, QObject* parent = nullptr);

    const WelcomeTour::Occasion& occasion() const { return m_occasion; }
    const QString& version() const { return m_version; }
    bool isUpdate() const { return m_occasion.isUpdate(); }
    // The text key of the welcome screen's badge, which takes the version: a welcome on a first
    // launch, the update on an update, and only the version on a tour opened on request.
    QString badgeKey() const;
    const QList<WelcomeTour::Step>& steps() const { return m_steps; }
    const QList<WelcomeTour::Note>& notes() const { return m_notes; }

    // The step shown; absent while the welcome screen is shown. Every assignment of `done`, a
    // repeated one too, reports the end of the tour through the reached-done action.
    std::optional<WelcomeTour::Step> current() const { return m_current; }
    void setCurrent(std::optional<WelcomeTour::Step> step);

    // Forward to the next step, or close the tour after the last step (or from a step not in it).
    Q_INVOKABLE void next();
    // Back to the previous step, or to the welcome screen from the first; nothing from the welcome
    // screen.
    Q_INVOKABLE void back();

    bool isNew(WelcomeTour::Feature feature) const;
    // By the feature's raw value; an unknown name is not new.
    Q_INVOKABLE bool isNew(const QString& feature) const;

    // No-ops until the tour window sets them.
    void setCloseAction(Action action) { m_close = std::move(action); }
    void setOpenSettingsAction(Action action) { m_openSettings = std::move(action); }
    void setReachedDoneAction(Action action) { m_reachedDone = std::move(action); }
    Q_INVOKABLE void close();
    Q_INVOKABLE void openSettings();

    // Whether a tray shows the program's icon now: the last step explains the icon's clicks only
    // then, and otherwise how Quelvar is reached without it. Followed while the tour is open, as a
    // panel may come up or go meanwhile; true until told otherwise.
    bool trayShowsIcon() const { return m_trayShowsIcon; }
    void setTrayShowsIcon(bool shows);

    QStringList stepNames() const;
    QVariantList noteMaps() const;
    QString currentName() const;
    // A name that is no step shows the welcome screen.
    void setCurrentName(const QString& name);

Q_SIGNALS:
    void currentChanged();
    void trayShowsIconChanged();

private:
    static void run(const Action& action);

    const WelcomeTour::Occasion m_occasion;
    const QString m_version;
    const QList<WelcomeTour::Step> m_steps;
    const QList<WelcomeTour::Note> m_notes;
    std::optional<WelcomeTour::Step> m_current;
    Action m_close;
    Action m_openSettings;
    Action m_reachedDone;
    bool m_trayShowsIcon = true;
};

} // namespace quelvar
