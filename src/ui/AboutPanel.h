#pragma once

#include "models/MenuBarIconStyle.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

namespace quelvar {

// The About window: the program's icon, name and version and a line on its former name. It does
// not block, so the tray and the other windows stay usable while it is open; asking for it again
// brings the open one forward instead of stacking a second. It can be closed but not minimised,
// maximised or resized, and it is wide enough that the window manager's buttons leave its title
// readable. Its texts and icon are read when it opens. Main thread only.
class AboutPanel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kApplicationName = "Quelvar";
    // The icon's side, and the least width of the window.
    static constexpr int kIconSize = 64;
    static constexpr int kMinimumWidth = 360;

    // The icon is the status item's drawing in `iconStyle`'s style, as the settings and the tour
    // show it; the default style without one.
    explicit AboutPanel(std::function<MenuBarIconStyle()> iconStyle = {}, QObject* parent = nullptr);
    ~AboutPanel() override;

    void show();
    // The open window; null while none is.
    QMessageBox* dialog() const { return m_dialog; }

private:
    QMessageBox* build() const;
    QPixmap icon(qreal devicePixelRatio) const;

    std::function<MenuBarIconStyle()> m_iconStyle;
    QPointer<QMessageBox> m_dialog;
};

} // namespace quelvar
