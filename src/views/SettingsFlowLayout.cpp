/*
 * Arranges visible children into wrapped lines during Qt Quick's polish step. Changes to children,
 * width or spacing only request a polish, so several of them before the next frame cost one pass.
 * That pass measures the children, has a static function compute positions from sizes alone, then
 * applies the positions and publishes the implicit size.
 */
#include "views/SettingsFlowLayout.h"

#include <algorithm>
#include <limits>

namespace quelvar {

SettingsFlowLayout::SettingsFlowLayout(QQuickItem* parent)
    : QQuickItem(parent)
{
}

void SettingsFlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

SettingsFlowLayout::Arrangement SettingsFlowLayout::arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing)
{
    Arrangement result;
    result.origins.reserve(sizes.size());
    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    qreal widest = 0;
    for (const QSizeF& size : sizes) {
        // A positive x means the line already has a child. With maxWidth 100, spacing 10 and sizes
        // 40x20, 50x20 and 30x24, the second ends at exactly 100 and stays; the third would end at
        // 140 and moves to (0, 30), giving a total of 100x54.
        if (x > 0 && x + size.width() > maxWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        result.origins.append(QPointF(x, y));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
        // x already includes the gap after this child, so it is taken off again before measuring
        // the line.
        widest = std::max(widest, x - spacing);
    }
    result.size = QSizeF(widest, y + lineHeight);
    return result;
}

void SettingsFlowLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemChildAddedChange && value.item) {
        QQuickItem* child = value.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &SettingsFlowLayout::childChanged);
        connect(child, &QQuickItem::implicitHeightChanged, this, &SettingsFlowLayout::childChanged);
        connect(child, &QQuickItem::visibleChanged, this, &SettingsFlowLayout::childChanged);
        polish();
    } else if (change == ItemChildRemovedChange && value.item) {
        // A removed child may live on under another parent; without this its changes would keep
        // polishing this layout.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void SettingsFlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out because no position depends on it.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        polish();
}

void SettingsFlowLayout::componentComplete()
{
    QQuickItem::componentComplete();
    polish();
}

void SettingsFlowLayout::childChanged()
{
    polish();
}

QList<QQuickItem*> SettingsFlowLayout::arrangedChildren() const
{
    QList<QQuickItem*> children;
    for (QQuickItem* child : childItems()) {
        // A repeater is an item too, but only its delegates are shown.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            children.append(child);
    }
    return children;
}

QSizeF SettingsFlowLayout::naturalSize(const QQuickItem* child)
{
    // An item without an implicit size falls back to its current one, which updatePolish then sets
    // unchanged, so repeated passes give the same result.
    const qreal width = child->implicitWidth() > 0 ? child->implicitWidth() : child->width();
    const qreal height = child->implicitHeight() > 0 ? child->implicitHeight() : child->height();
    return {width, height};
}

void SettingsFlowLayout::updatePolish()
{
    const QList<QQuickItem*> children = arrangedChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (const QQuickItem* child : children)
        sizes.append(naturalSize(child));

    constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();
    // A width set by a layout or an anchor is the space offered; an item no one sized is offered
    // none in particular.
    const qreal offered = widthValid() ? width() : unbounded;
    const Arrangement placed = arrange(sizes, offered, m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        QQuickItem* child = children[i];
        child->setPosition(placed.origins[i]);
        child->setSize(sizes[i]);
    }
    // Measured without wrapping, so the width asked for does not shrink to the wrapped lines and
    // stay narrow when more room is offered. The height does follow the wrapping.
    setImplicitWidth(arrange(sizes, unbounded, m_spacing).size.width());
    setImplicitHeight(placed.size.height());
}

} // namespace quelvar
