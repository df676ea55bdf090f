#include "ui/TrayMenuPlacement.h"

#include <algorithm>

namespace quelvar {

namespace {

enum class Edge { top, bottom, left, right };

// The screen that holds the point; else the one nearest to it.
const TrayMenuPlacement::Screen* screenAt(const QPoint& point, const QList<TrayMenuPlacement::Screen>& screens)
{
    const TrayMenuPlacement::Screen* nearest = nullptr;
    qint64 nearestDistance = 0;
    for (const TrayMenuPlacement::Screen& screen : screens) {
        if (screen.geometry.contains(point))
            return &screen;
        const qint64 dx = std::max({screen.geometry.left() - point.x(), 0, point.x() - screen.geometry.right()});
        const qint64 dy = std::max({screen.geometry.top() - point.y(), 0, point.y() - screen.geometry.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

Edge panelEdge(const QRect& anchor, const QRect& screen, const QRect& area)
{
    // A panel's reserved strip: the item lies outside the free area on the panel's side.
    if (area != screen) {
        if (anchor.bottom() < area.top())
            return Edge::top;
        if (anchor.top() > area.bottom())
            return Edge::bottom;
        if (anchor.right() < area.left())
            return Edge::left;
        if (anchor.left() > area.right())
            return Edge::right;
    }
    const int top = anchor.top() - screen.top();
    const int bottom = screen.bottom() - anchor.bottom();
    const int left = anchor.left() - screen.left();
    const int right = screen.right() - anchor.right();
    if (std::min(left, right) < std::min(top, bottom))
        return left <= right ? Edge::left : Edge::right;
    return top <= bottom ? Edge::top : Edge::bottom;
}

// The start of a span of `length` from `start`, kept inside [low, high] as far as it fits.
int alongSpan(int start, int length, int low, int high)
{
    return std::clamp(start, low, std::max(low, high + 1 - length));
}

// The start of a span of `length` beside [before, after] (the item's extent across the panel),
// inside [low, high]: on the preferred side where it fits, else on the other side where that one
// does, else on the side with more room, kept inside.
int besideSpan(int before, int after, int length, int low, int high, bool preferAfter)
{
    const int afterStart = std::max(after + 1, low);
    const int beforeStart = std::min(before - length, high + 1 - length);
    const bool fitsAfter = afterStart + length <= high + 1;
    const bool fitsBefore = beforeStart >= low;
    if (preferAfter && fitsAfter)
        return afterStart;
    if (fitsBefore)
        return beforeStart;
    if (fitsAfter)
        return afterStart;
    const bool moreRoomAfter = high - after >= before - low;
    return alongSpan(moreRoomAfter ? afterStart : beforeStart, length, low, high);
}

} // namespace

QPoint TrayMenuPlacement::position(const QRect& item, const QPoint& cursor, const QSize& menu, const QList<Screen>& screens)
{
    const QRect anchor = item.isEmpty() ? QRect(cursor, QSize(1, 1)) : item;
    const Screen* const screen = screenAt(anchor.center(), screens);
    if (!screen)
        return anchor.bottomLeft() + QPoint(0, 1);
    const QRect area = screen->available.isEmpty() ? screen->geometry : screen->available;
    const Edge edge = panelEdge(anchor, screen->geometry, area);
    if (edge == Edge::top || edge == Edge::bottom)
        return {alongSpan(anchor.left(), menu.width(), area.left(), area.right()),
                besideSpan(anchor.top(), anchor.bottom(), menu.height(), area.top(), area.bottom(), edge == Edge::top)};
    return {besideSpan(anchor.left(), anchor.right(), menu.width(), area.left(), area.right(), edge == Edge::left),
            alongSpan(anchor.top(), menu.height(), area.top(), area.bottom())};
}

} // namespace quelvar
