#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace quelvar {

// The About window: the program's name and version and a line on its former name. It does not
// block, so the tray and the other windows stay usable while it is open; asking for it again brings
// the open one forward instead of stacking a second. Its texts are read when it opens. Main thread
// only.
class AboutPanel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kApplicationName = "Quelvar";

    explicit AboutPanel(QObject* parent = nullptr);
    ~AboutPanel() override;

    void show();
    // The open window; null while none is.
    QMessageBox* dialog() const { return m_dialog; }

private:
    QPointer<QMessageBox> m_dialog;
};

} // namespace quelvar
