#include "ui/TrayIconEngine.h"

#include "ui/TrayIconArtwork.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

namespace quelvar {

const QList<QSize>& TrayIconEngine::offeredSizes()
{
    static const QList<QSize> sizes{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    return sizes;
}

TrayIconEngine::TrayIconEngine(TemplateImage icon, PanelAppearance::Reading panel, QString themeName)
    : m_icon(std::move(icon))
    , m_panel(panel)
    , m_themeName(std::move(themeName))
{
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    QImage image = TrayIconArtwork::draw(m_icon, qRound(side * ratio), m_panel);
    image.setDevicePixelRatio(ratio);
    const QRectF target(QPointF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0), QSizeF(side, side));
    painter->drawImage(target, image);
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State)
{
    return QPixmap::fromImage(TrayIconArtwork::draw(m_icon, std::min(size.width(), size.height()), m_panel));
}

QSize TrayIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return offeredSizes();
}

QString TrayIconEngine::iconName()
{
    return m_themeName;
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("quelvar.tray");
}

QIconEngine* TrayIconEngine::clone() const
{
    return new TrayIconEngine(*this);
}

} // namespace quelvar
