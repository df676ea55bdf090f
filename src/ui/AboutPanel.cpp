#include "ui/AboutPanel.h"

#include "Version.h"
#include "foundation/LocalizedText.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QSvgRenderer>

#include <algorithm>

namespace quelvar {

namespace {

// What the window manager's buttons and the title's margins take from a title bar, besides the
// title itself.
constexpr int kTitleBarReserve = 160;

} // namespace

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
    if (!m_dialog)
        m_dialog = build();
    m_dialog->show();
    m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMinimized);
    m_dialog->raise();
    m_dialog->activateWindow();
}

QMessageBox* AboutPanel::build() const
{
    // No parent window: the program lives in the tray and has none to stack it on.
    auto* dialog = new QMessageBox();
    // However it ends (its button, Escape, the window's close), the next request builds it anew.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->setWindowModality(Qt::NonModal);
    // A title and a close button only: a message has nothing to minimise or enlarge. (Some window
    // managers offer to minimise any window; asking again brings it back.)
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QString title = L(QStringLiteral("about.title"));
    dialog->setWindowTitle(title);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QString::fromLatin1(kApplicationName));
    // The name leads, as a heading.
    if (auto* const name = dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = name->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.25);
        name->setFont(font);
    }
    dialog->setInformativeText(L(QStringLiteral("about.version"), QString::fromLatin1(kVersion)) + u'\n'
                               + L(QStringLiteral("about.formerly")));
    const QPixmap pixmap = icon(dialog->devicePixelRatioF());
    dialog->setIconPixmap(pixmap);
    dialog->setWindowIcon(pixmap);
    dialog->setStandardButtons(QMessageBox::Ok);
    // Themes that put pictures on a dialog's buttons give OK one that says nothing here.
    if (QAbstractButton* const ok = dialog->button(QMessageBox::Ok))
        ok->setIcon(QIcon());
    // The box sizes itself to its texts, which leaves a short title crowded by the window's
    // buttons; a spacer across the bottom row sets the least width.
    const int width = std::max(kMinimumWidth, dialog->fontMetrics().horizontalAdvance(title) + kTitleBarReserve);
    if (auto* const grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return dialog;
}

QPixmap AboutPanel::icon(qreal devicePixelRatio)
{
    // Drawn at the screen's pixels, not scaled from a smaller picture.
    const int side = qRound(kIconSize * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer drawing(QString::fromLatin1(kIconResource));
    QPainter painter(&image);
    drawing.render(&painter);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace quelvar
