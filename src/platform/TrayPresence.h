#pragma once

#include <QObject>

namespace quelvar {

// Whether the desktop has a tray to show the status item in (a StatusNotifierItem host or an
// XEmbed tray), followed as trays come and go: a program started before the panel learns when the
// panel is up. Main thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    enum class State {
        // The desktop has not answered yet.
        unknown,
        absent,
        present,
    };

    using QObject::QObject;

    virtual State state() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace quelvar
