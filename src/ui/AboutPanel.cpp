#include "ui/AboutPanel.h"

#include "Version.h"
#include "foundation/LocalizedText.h"

#include <QApplication>
#include <QIcon>

namespace quelvar {

AboutPanel::AboutPanel(QObject* parent)
    : QObject(parent)
{
}

AboutPanel::~AboutPanel()
{
    delete m_dialog;
}

void AboutPanel::show()
{
    if (!m_dialog) {
        // No parent window: the program lives in the tray and has none to stack it on.
        auto* dialog = new QMessageBox();
        // However it ends (its button, Escape, the window's close), the next request builds it anew.
        connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        dialog->setWindowModality(Qt::NonModal);
        dialog->setWindowTitle(L(QStringLiteral("about.title")));
        dialog->setTextFormat(Qt::PlainText);
        dialog->setText(QString::fromLatin1(kApplicationName));
        dialog->setInformativeText(L(QStringLiteral("about.version"), QString::fromLatin1(kVersion)) + u'\n'
                                   + L(QStringLiteral("about.formerly")));
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull())
            dialog->setIconPixmap(icon.pixmap(64, 64));
        dialog->setStandardButtons(QMessageBox::Ok);
        m_dialog = dialog;
    }
    m_dialog->show();
    m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMinimized);
    m_dialog->raise();
    m_dialog->activateWindow();
}

} // namespace quelvar
