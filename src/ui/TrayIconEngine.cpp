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

TrayIconEngine::TrayIconEngine(TemplateImage icon, PanelAppearance::Reading panel)
    : m_icon(std::move(icon))
    , m_panel(panel)
    , m_plate(TrayIconArtwork::plateColor(m_icon, m_panel))
{
}

QPixmap TrayIconEngine::drawn(int pixels)
{
    pixels = std::max(pixels, 1);
    auto found = m_drawn->constFind(pixels);
    if (found == m_drawn->cend())
        found = m_drawn->insert(pixels, QPixmap::fromImage(TrayIconArtwork::draw(m_icon, pixels, m_panel)));
    return *found;
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    const QPixmap picture = drawn(qRound(side * ratio));
    // An embedding tray gives the icon a window as tall as its panel (trayer: 22 by 30): the plate
    // reaches every edge of it, where the window's own background would show as a frame.
    if (m_plate)
        painter->fillRect(rect, *m_plate);
    const QRectF target(QPointF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0), QSizeF(side, side));
    painter->drawPixmap(target, picture, QRectF(picture.rect()));
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    if (!m_plate || size.width() == size.height() || size.isEmpty())
        return drawn(std::min(size.width(), size.height()));
    QPixmap whole(size);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    paint(&painter, whole.rect(), mode, state);
    return whole;
}

QSize TrayIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // On a plate the icon fills whatever it is given; otherwise it is the square that fits.
    if (m_plate)
        return size;
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return offeredSizes();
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
