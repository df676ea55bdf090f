#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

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

    // The program's own icon, the one its desktop entry and its notices carry.
    static constexpr const char* kIconResource = ":/desktop/quelvar.svg";

    explicit AboutPanel(QObject* parent = nullptr);
    ~AboutPanel() override;

    void show();
    // The open window; null while none is.
    QMessageBox* dialog() const { return m_dialog; }

private:
    QMessageBox* build() const;
    static QPixmap icon(qreal devicePixelRatio);

    QPointer<QMessageBox> m_dialog;
};

} // namespace quelvar
