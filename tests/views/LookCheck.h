#pragma once

#include "AccentCheck.h"
#include "support/MostFrequent.h"
#include "support/qml/QmlHarness.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>

namespace quelvar::test {

// A dark application palette as a platform theme hands it over (the colours of qt6ct's "darker":
// a near-black window, grey fields and buttons, light text, a teal selection).
inline QPalette darkApplicationPalette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, QRgb rgb, QRgb disabled = 0) {
        palette.setColor(QPalette::Active, role, QColor::fromRgb(rgb));
        palette.setColor(QPalette::Inactive, role, QColor::fromRgb(rgb));
        palette.setColor(QPalette::Disabled, role, QColor::fromRgb(disabled ? disabled : rgb));
    };
    set(QPalette::WindowText, 0xdddddd, 0x808080);
    set(QPalette::Button, 0x575757);
    set(QPalette::Light, 0x979797);
    set(QPalette::Midlight, 0x5e5e5e);
    set(QPalette::Dark, 0x2f2f2f);
    set(QPalette::Mid, 0x3f3f3f);
    set(QPalette::Text, 0xdddddd, 0x808080);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::ButtonText, 0xdddddd, 0x808080);
    set(QPalette::Base, 0x3d3d3d);
    set(QPalette::Window, 0x222020);
    set(QPalette::Shadow, 0xe7e4e0);
    set(QPalette::Highlight, 0x12608a);
    set(QPalette::HighlightedText, 0xf9f9f9);
    set(QPalette::Link, 0x0986d3);
    set(QPalette::LinkVisited, 0xa70b06);
    set(QPalette::AlternateBase, 0x5c5b5a);
    set(QPalette::ToolTipBase, 0x3f3f36);
    set(QPalette::ToolTipText, 0xdddddd);
    set(QPalette::PlaceholderText, 0xa0a0a0);
    return palette;
}

// While it lives the application draws with `palette` (a light one: Qt's own); the one before
// comes back afterwards.
class ScopedApplicationPalette {
public:
    explicit ScopedApplicationPalette(const QPalette& palette)
        : m_before(QGuiApplication::palette())
    {
        QGuiApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QGuiApplication::setPalette(m_before); }
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette m_before;
};

namespace look {

inline void collectItems(QQuickItem* item, QList<QQuickItem*>& items)
{
    items.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, items);
}

// The item's opacity as drawn: its own times its parents'; 0 when it or a parent is hidden.
inline double drawnOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem()) {
        if (!item->isVisible())
            return 0;
        opacity *= item->opacity();
    }
    return opacity;
}

// The part of the item's rectangle that can be seen: inside the window and inside every clipping
// parent (a scrolled page shows only what lies in its viewport).
inline QRectF seenRect(const QQuickItem* item, const QQuickWindow* window)
{
    QRectF rect = QmlHarness::sceneRect(item) & QRectF(QPointF(0, 0), window->size());
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip())
            rect &= QmlHarness::sceneRect(parent);
    }
    return rect;
}

inline bool isInside(const QQuickItem* item, const QQuickItem* ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// The colour most of `rect` shows in `picture`.
inline QColor commonColour(const QImage& picture, const QRectF& rect)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    }
    return QColor::fromRgb(test::mostFrequent(counts));
}

inline QColor over(const QColor& ink, double alpha, const QColor& background)
{
    const auto channel = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor::fromRgb(channel(ink.red(), background.red()), channel(ink.green(), background.green()),
                           channel(ink.blue(), background.blue()));
}

// WCAG's large text: 18 points (24 pixels), or 14 points (about 18.7 pixels) in bold.
inline bool isLargeText(const QQuickItem* text)
{
    const QFont font = text->property("font").value<QFont>();
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    return pixels >= 24 || (pixels >= 18.6 && font.weight() >= QFont::DemiBold);
}

inline QString describe(const QQuickItem* item)
{
    QString name;
    for (const QQuickItem* named = item; named && name.isEmpty(); named = named->parentItem())
        name = named->objectName();
    return QStringLiteral("\"%1\" (%2 in %3)")
        .arg(item->property("text").toString().left(40), QString::fromLatin1(item->metaObject()->className()),
             name.isEmpty() ? QStringLiteral("?") : name);
}

} // namespace look

// What reads too faintly in `window` as drawn now: every visible text (labels, the texts inside
// buttons and pickers, fields) against the colour behind it, which is read from a picture taken
// with all texts made transparent. Body text needs 4.5:1, large titles 3:1; the texts of disabled
// controls are exempt. While a popup (a sheet, a menu, an open picker) is open, only its texts
// count: the rest lies under its shade. One line per fault; empty when all read.
inline QStringList textContrastFaults(QQuickWindow* window)
{
    QList<QQuickItem*> items;
    look::collectItems(window->contentItem(), items);
    const QQuickItem* popupScope = nullptr;
    for (QQuickItem* item : std::as_const(items)) {
        if (item->inherits("QQuickPopupItem") && item->isVisible() && item->opacity() > 0.99)
            popupScope = item;
    }
    QList<QQuickItem*> texts;
    for (QQuickItem* item : std::as_const(items)) {
        const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
        if (!isText || item->property("text").toString().trimmed().isEmpty() || !item->isEnabled())
            continue;
        if (look::drawnOpacity(item) < 0.01 || look::seenRect(item, window).height() < 4)
            continue;
        if (popupScope && !look::isInside(item, popupScope))
            continue;
        texts.append(item);
    }

    QList<qreal> opacities;
    for (QQuickItem* text : std::as_const(texts)) {
        opacities.append(text->opacity());
        text->setOpacity(0);
    }
    const QImage behind = window->grabWindow();
    for (qsizetype i = 0; i < texts.size(); ++i)
        texts[i]->setOpacity(opacities[i]);

    QStringList faults;
    for (const QQuickItem* text : std::as_const(texts)) {
        const QRectF seen = look::seenRect(text, window);
        const QColor background = look::commonColour(behind, seen);
        const QColor colour = text->property("color").value<QColor>();
        const QColor ink = look::over(colour, colour.alphaF() * look::drawnOpacity(text), background);
        const double needed = look::isLargeText(text) ? 3.0 : 4.5;
        const double ratio = contrastRatio(ink, background);
        if (ratio < needed)
            faults.append(QStringLiteral("%1: %2 on %3 is %4:1 (needs %5)")
                              .arg(look::describe(text), ink.name(), background.name())
                              .arg(ratio, 0, 'f', 2)
                              .arg(needed, 0, 'f', 1));
    }
    return faults;
}

} // namespace quelvar::test
