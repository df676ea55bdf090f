#pragma once

#include <QObject>

#include <optional>

namespace quelvar {

// What the desktop tells about the panel that shows the status item, so the item's picture can
// stand out on it: whether the panel is dark or light, and the colour the tray wants its icons in
// where it names one; and the desktop's own dark or light preference, which the windows follow.
// Main thread only.
class PanelAppearance : public QObject {
    Q_OBJECT
public:
    enum class Shade { unknown, dark, light };

    struct Reading {
        Shade shade = Shade::unknown;
        // The icons' colour the tray asks for, as 0xRRGGBB; absent unless the tray names one.
        std::optional<quint32> foreground;
        // The desktop's own dark or light preference, whatever the tray says: what the program's
        // windows follow. Unknown where the desktop states none.
        Shade desktop = Shade::unknown;

        bool operator==(const Reading&) const = default;
    };

    using QObject::QObject;

    // Unknown until the desktop tells, and wherever it does not.
    virtual Reading reading() const = 0;

Q_SIGNALS:
    // The reading changed: the panel turned dark or light, or a tray came or went.
    void changed();
};

} // namespace quelvar
