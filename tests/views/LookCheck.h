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
#include <cmath>
#include <optional>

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

// Where `text` draws its letters, in the scene: its content placed by its alignment inside its
// padding (a check box's label is padded past the box).
inline QRectF letters(const QQuickItem* text)
{
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal roomWidth = std::max<qreal>(0, text->width() - left - text->property("rightPadding").toReal());
    const qreal roomHeight = std::max<qreal>(0, text->height() - top - text->property("bottomPadding").toReal());
    const qreal width = std::min(text->property("contentWidth").toReal(), roomWidth);
    const qreal height = std::min(text->property("contentHeight").toReal(), roomHeight);
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    const qreal x = horizontal == Qt::AlignRight ? roomWidth - width : horizontal == Qt::AlignHCenter ? (roomWidth - width) / 2 : 0;
    const qreal y = vertical == Qt::AlignBottom ? roomHeight - height : vertical == Qt::AlignVCenter ? (roomHeight - height) / 2 : 0;
    return QRectF(text->mapToScene(QPointF(left + x, top + y)), QSizeF(width, height));
}

// How many pixels of `rect` in `picture` show each colour; `width` receives the rectangle's width
// in pixels.
inline QHash<QRgb, int> colourCounts(const QImage& picture, const QRectF& rect, int* width = nullptr)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    }
    if (width)
        *width = pixels.width();
    return counts;
}

// The colour most of `rect` shows in `picture`.
inline QColor commonColour(const QImage& picture, const QRectF& rect)
{
    return QColor::fromRgb(test::mostFrequent(colourCounts(picture, rect)));
}

inline QColor over(const QColor& ink, double alpha, const QColor& background)
{
    const auto channel = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor::fromRgb(channel(ink.red(), background.red()), channel(ink.green(), background.green()),
                           channel(ink.blue(), background.blue()));
}

// Of the colours behind `rect` in `picture` that fill at least half a row of it, the one `colour`
// (drawn at `alpha`) reads least on, and the ink as drawn on it. A text must read on every shade it
// lies on (a button's gradient is lightest at the top), not only on the most common one; a few
// stray pixels of a neighbour's edge do not count.
struct Weakest {
    QColor background;
    QColor ink;
    double ratio = 21;
};
inline Weakest weakestBehind(const QImage& picture, const QRectF& rect, const QColor& colour, double alpha)
{
    int width = 0;
    const QHash<QRgb, int> counts = colourCounts(picture, rect, &width);
    Weakest weakest;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry) {
        if (entry.value() * 2 < width)
            continue;
        const QColor background = QColor::fromRgb(entry.key());
        const QColor ink = over(colour, alpha, background);
        const double measured = contrastRatio(ink, background);
        if (measured < weakest.ratio)
            weakest = {background, ink, measured};
    }
    return weakest;
}

// WCAG's large text: 18 points (24 pixels), or 14 points (about 18.7 pixels) in bold.
inline bool isLargeText(const QQuickItem* text)
{
    const QFont font = text->property("font").value<QFont>();
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    return pixels >= 24 || (pixels >= 18.6 && font.weight() >= QFont::DemiBold);
}

// The popup (a sheet, a menu, an open picker) open on top of `items`, under whose shade the
// rest lies; null when none is.
inline const QQuickItem* openPopup(const QList<QQuickItem*>& items)
{
    const QQuickItem* popup = nullptr;
    for (QQuickItem* item : items) {
        if (item->inherits("QQuickPopupItem") && item->isVisible() && item->opacity() > 0.99)
            popup = item;
    }
    return popup;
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
    const QQuickItem* popupScope = look::openPopup(items);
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
        // Where its letters are: a text's box may reach under a neighbour (a wide label beside a
        // button) where no letter lies.
        const QRectF seen = look::seenRect(text, window) & look::letters(text);
        const QColor colour = text->property("color").value<QColor>();
        const look::Weakest weakest = look::weakestBehind(behind, seen, colour, colour.alphaF() * look::drawnOpacity(text));
        const double needed = look::isLargeText(text) ? 3.0 : 4.5;
        if (weakest.ratio < needed)
            faults.append(QStringLiteral("%1: %2 on %3 is %4:1 (needs %5)")
                              .arg(look::describe(text), weakest.ink.name(), weakest.background.name())
                              .arg(weakest.ratio, 0, 'f', 2)
                              .arg(needed, 0, 'f', 1));
    }
    return faults;
}

// A kind of control, a part of it that draws an edge ("background", "indicator", "handle", or a
// path such as "popup.background"), and the sides of that part that lie on what surrounds the
// control. The kind is a C++ class the control is or derives from, or a QML type it is made from.
struct OutlinedPart {
    const char* kind;
    const char* part;
    const char* sides;
};

// Every control whose edge shows where it is and what it takes: fields, pickers and their open
// lists, menus (their shadow runs along the right and bottom edges), buttons (tool buttons too,
// while their panel shows), boxes to tick, switches, sliders (the handle lies on the track on
// either side, and on the window above and below), and the views' own outlined choices.
inline constexpr OutlinedPart kOutlinedParts[] = {
    {"QQuickButton", "background", "left right top bottom"},
    {"QQuickComboBox", "background", "left right top bottom"},
    {"QQuickComboBox", "popup.background", "left top"},
    {"QQuickMenu", "background", "left top"},
    {"QQuickSpinBox", "background", "left right top bottom"},
    {"QQuickTextField", "background", "left right top bottom"},
    {"QQuickCheckBox", "indicator", "left right top bottom"},
    {"QQuickRadioButton", "indicator", "left right top bottom"},
    {"QQuickSwitch", "indicator", "left right top bottom"},
    {"QQuickSlider", "background", "left right top bottom"},
    {"QQuickSlider", "handle", "top bottom"},
    {"SegmentedControl", "background", "left right top bottom"},
    {"MenuBarIconTile", "background", "left right top bottom"},
};

namespace look {

inline bool isKind(const QObject* object, const char* kind)
{
    const QString name = QString::fromLatin1(kind);
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QString className = QString::fromLatin1(meta->className());
        if (className == name || className.startsWith(name + QStringLiteral("_QMLTYPE_")))
            return true;
    }
    return false;
}

// The item `path` (property names joined by dots) leads to from `object`; null where none does.
inline QQuickItem* itemAt(const QObject* object, const char* path)
{
    QObject* reached = const_cast<QObject*>(object);
    for (const QString& name : QString::fromLatin1(path).split(u'.')) {
        if (!reached)
            return nullptr;
        reached = reached->property(name.toLatin1().constData()).value<QObject*>();
    }
    return qobject_cast<QQuickItem*>(reached);
}

// The controls in `items`, and the popups (menus) kept beside them, which are objects, not items.
inline QList<const QObject*> controlsAmong(const QList<QQuickItem*>& items)
{
    QList<const QObject*> controls;
    for (const QQuickItem* item : items) {
        controls.append(item);
        for (const QObject* child : item->children()) {
            if (child->inherits("QQuickPopup"))
                controls.append(child);
        }
    }
    return controls;
}

// How an edge of a drawn part stands out on one side: the colours of its outermost pixels and of
// the pixels just outside, along the middle of the side (away from rounded corners).
struct Edge {
    const char* side;
    QColor edge;
    QColor outside;
    double ratio;
};

// The weakest of `sides` of the edge of `rect` (in pixels of `picture`) inside `seen`. Where the
// edge falls between two pixels, the stronger of the two outermost rows counts.
inline std::optional<Edge> weakestEdge(const QImage& picture, const QRect& rect, const QRect& seen, const QString& sides)
{
    struct Side {
        const char* name;
        bool vertical;
        int outside;
        int inward;
    };
    const Side all[] = {{"left", true, rect.left() - 1, 1}, {"right", true, rect.right() + 1, -1},
                          {"top", false, rect.top() - 1, 1}, {"bottom", false, rect.bottom() + 1, -1}};
    std::optional<Edge> weakest;
    for (const Side& side : all) {
        // The middle third; on a short side (a round radio button, a slider's track ends) its
        // middle pixel alone, as the rounding takes the rest.
        const int length = side.vertical ? rect.height() : rect.width();
        const int start = side.vertical ? rect.top() : rect.left();
        const int from = length < 16 ? start + length / 2 : start + length / 3;
        const int to = length < 16 ? from : start + length - 1 - length / 3;
        const auto pixelAt = [&side](int across, int along) { return side.vertical ? QPoint(across, along) : QPoint(along, across); };
        if (!sides.contains(QLatin1String(side.name)) || to < from || !seen.contains(pixelAt(side.outside, from)) || !seen.contains(pixelAt(side.outside, to)))
            continue;
        const auto commonOn = [&](int across) {
            QHash<QRgb, int> counts;
            for (int along = from; along <= to; ++along)
                ++counts[picture.pixel(pixelAt(across, along)) | 0xff000000u];
            return QColor::fromRgb(test::mostFrequent(counts));
        };
        const QColor outside = commonOn(side.outside);
        Edge edge{side.name, {}, outside, 0};
        for (const int depth : {1, 2}) {
            const QColor colour = commonOn(side.outside + depth * side.inward);
            const double ratio = contrastRatio(colour, outside);
            if (ratio > edge.ratio) {
                edge.edge = colour;
                edge.ratio = ratio;
            }
        }
        if (!weakest || edge.ratio < weakest->ratio)
            weakest = edge;
    }
    return weakest;
}

} // namespace look

// What has too faint an edge in `window` as drawn now: every visible, enabled control of an
// outlined kind against the pixels just outside it. An edge needs 3:1 on every side that lies on
// the control's surroundings; disabled controls are exempt, and while a popup is open only what
// is drawn in it counts. One line per fault; empty when all show. `measured`, when given, counts
// the edges looked at.
// `picture` is the window as drawn now, when the caller has taken it already (to keep it as well).
inline QStringList controlBorderFaults(QQuickWindow* window, const QImage& picture, int* measured = nullptr)
{
    QList<QQuickItem*> items;
    look::collectItems(window->contentItem(), items);
    const QQuickItem* popupScope = look::openPopup(items);
    const qreal ratio = picture.devicePixelRatio();
    const auto pixels = [ratio](const QRectF& rect) {
        return QRectF(rect.topLeft() * ratio, rect.size() * ratio).toRect();
    };
    QStringList faults;
    for (const QObject* control : look::controlsAmong(items)) {
        if (!control->property("enabled").toBool())
            continue;
        for (const OutlinedPart& outlined : kOutlinedParts) {
            const QQuickItem* part = look::isKind(control, outlined.kind) ? look::itemAt(control, outlined.part) : nullptr;
            if (!part || look::drawnOpacity(part) < 0.99 || (popupScope && !look::isInside(part, popupScope)))
                continue;
            const QRect seen = pixels(look::seenRect(part, window)).adjusted(-1, -1, 1, 1);
            const auto edge = look::weakestEdge(picture, pixels(QmlHarness::sceneRect(part)), seen, QLatin1String(outlined.sides));
            // A menu is no item: its frame stands for it.
            const auto* controlItem = qobject_cast<const QQuickItem*>(control);
            if (edge && measured)
                ++*measured;
            if (edge && edge->ratio < 3.0)
                faults.append(QStringLiteral("%1: the %2 edge of its %3, %4 on %5, is %6:1 (needs 3.0)")
                                  .arg(look::describe(controlItem ? controlItem : part), QLatin1String(edge->side), QLatin1String(outlined.part),
                                       edge->edge.name(), edge->outside.name())
                                  .arg(edge->ratio, 0, 'f', 2));
        }
    }
    return faults;
}

inline QStringList controlBorderFaults(QQuickWindow* window, int* measured = nullptr)
{
    return controlBorderFaults(window, window->grabWindow(), measured);
}

namespace look {

// Where `text` (a label or a field's input) lays out its line, in the scene: its content placed by
// its alignment inside its padding, as large as it is even where its box is smaller (what falls
// outside is cut off or drawn over the control's edge).
inline QRectF lineBox(const QQuickItem* text)
{
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal roomWidth = text->width() - left - text->property("rightPadding").toReal();
    const qreal roomHeight = text->height() - top - text->property("bottomPadding").toReal();
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    const qreal x = horizontal == Qt::AlignRight ? roomWidth - width : horizontal == Qt::AlignHCenter ? (roomWidth - width) / 2 : 0;
    const qreal y = vertical == Qt::AlignBottom ? roomHeight - height : vertical == Qt::AlignVCenter ? (roomHeight - height) / 2 : 0;
    return QRectF(text->mapToScene(QPointF(left + x, top + y)), QSizeF(width, height));
}

} // namespace look

namespace look {

// What of the texts of `control`, a boxed control (a button, a picker, a spin box, a field, a
// segmented choice), leaves its box or crowds its edge: a line with less than 2 pixels above or
// below it (its accents or descenders reach the outline, or are cut), or with less room at a side
// than a fifth of its height (the first letter on the edge; the room grows with the letters). The
// box is the control's drawn background inside its 1-pixel outline; a control of another kind,
// flat, or without a drawn background has none. One line per fault.
inline QStringList textsOutOfBox(const QQuickItem* control)
{
    bool boxed = false;
    for (const OutlinedPart& outlined : kOutlinedParts)
        boxed = boxed || (qstrcmp(outlined.part, "background") == 0 && isKind(control, outlined.kind));
    const QQuickItem* box = boxed ? itemAt(control, "background") : nullptr;
    if (!box || control->property("flat").toBool() || drawnOpacity(box) < 0.01)
        return {};
    const QRectF inner = QmlHarness::sceneRect(box).adjusted(1, 1, -1, -1);
    QList<QQuickItem*> inside;
    collectItems(const_cast<QQuickItem*>(control), inside);
    QStringList faults;
    for (const QQuickItem* text : std::as_const(inside)) {
        if (!(text->inherits("QQuickText") || text->inherits("QQuickTextInput")) || drawnOpacity(text) < 0.01
            || text->property("text").toString().trimmed().isEmpty())
            continue;
        const QRectF line = lineBox(text);
        const qreal sideRoom = std::round(line.height() / 5);
        QStringList sides;
        if (line.left() - inner.left() < sideRoom - 0.5)
            sides.append(QStringLiteral("%1 px from the left edge").arg(line.left() - inner.left()));
        if (inner.right() - line.right() < sideRoom - 0.5)
            sides.append(QStringLiteral("%1 px from the right edge").arg(inner.right() - line.right()));
        if (line.top() - inner.top() < 1.5 || inner.bottom() - line.bottom() < 1.5)
            sides.append(QStringLiteral("a line %1 px high at %2 px in a box %3 px high")
                             .arg(line.height())
                             .arg(line.top() - inner.top())
                             .arg(inner.height()));
        if (!sides.isEmpty())
            faults.append(describe(text) + QStringLiteral(" leaves its box: ") + sides.join(QStringLiteral(", ")));
    }
    return faults;
}

} // namespace look

// The same for every boxed control shown in `window`.
inline QStringList boxedTextFaults(QQuickWindow* window)
{
    QList<QQuickItem*> items;
    look::collectItems(window->contentItem(), items);
    QStringList faults;
    for (const QQuickItem* control : std::as_const(items)) {
        if (!look::seenRect(control, window).isEmpty())
            faults += look::textsOutOfBox(control);
    }
    return faults;
}

} // namespace quelvar::test
