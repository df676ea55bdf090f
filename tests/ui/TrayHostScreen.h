#pragma once

#include "support/MostFrequent.h"
#include "ui/TrayIconArtwork.h"

#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <vector>

namespace quelvar::test {

// The status item as a person sees it on a real panel: found in a screenshot of the panel's strip
// and measured from its pixels.
struct TrayIconOnScreen {
    QRgb panel = 0;
    // Where the icon is in the strip: the pixels that differ from the panel; empty when none do.
    QRect box;
    // What the glyph sits on: the panel, or a plate under it that reaches the icon's edges.
    bool onPlate = false;
    QRgb ground = 0;
    // The glyph's pixels (those that stand apart from the ground, inside the plate when there is
    // one), and their median contrast against the ground and against the panel.
    int glyphPixels = 0;
    double glyphOnGround = 1.0;
    double glyphOnPanel = 1.0;
    // The plate's contrast against the panel (1 without a plate).
    double plateOnPanel = 1.0;

    bool found() const { return !box.isEmpty() && glyphPixels > 0; }
    // Reads at `least`:1: the glyph against what it sits on, and that against the panel unless the
    // glyph stands out from the panel by itself.
    bool reads(double least) const { return glyphOnGround >= least && (glyphOnPanel >= least || plateOnPanel >= least); }
};

namespace detail {

inline QRgb mostFrequent(const std::vector<QRgb>& colors)
{
    QHash<QRgb, int> counts;
    for (QRgb color : colors)
        ++counts[color];
    return test::mostFrequent(counts);
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 1.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace detail

// Finds and measures the one icon on a panel `strip` (nothing else drawn on it): the panel is its
// most frequent colour, the icon the box of pixels at least 1.2:1 apart from it.
inline TrayIconOnScreen measureTrayIcon(const QImage& strip)
{
    using TrayIconArtwork::contrast;
    const QImage image = strip.convertToFormat(QImage::Format_RGB32);
    const auto at = [&](int x, int y) { return image.pixel(x, y) | 0xff000000; };
    TrayIconOnScreen seen;
    std::vector<QRgb> all;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            all.push_back(at(x, y));
    seen.panel = detail::mostFrequent(all);
    seen.ground = seen.panel;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (contrast(at(x, y), seen.panel) >= 1.2)
                seen.box |= QRect(x, y, 1, 1);
    if (seen.box.width() < 4 || seen.box.height() < 4)
        return seen;

    // A plate shows as a box whose edge differs from the panel almost all round.
    std::vector<QRgb> ring;
    int ringApart = 0;
    for (int y = seen.box.top(); y <= seen.box.bottom(); ++y) {
        for (int x = seen.box.left(); x <= seen.box.right(); ++x) {
            if (y != seen.box.top() && y != seen.box.bottom() && x != seen.box.left() && x != seen.box.right())
                continue;
            ring.push_back(at(x, y));
            ringApart += contrast(at(x, y), seen.panel) >= 1.2 ? 1 : 0;
        }
    }
    seen.onPlate = ringApart >= int(ring.size()) * 7 / 10;
    if (seen.onPlate) {
        seen.ground = detail::mostFrequent(ring);
        seen.plateOnPanel = contrast(seen.ground, seen.panel);
    }

    // The glyph: pixels apart from the ground; on a plate, only those the plate encloses (not the
    // panel showing at its rounded corners, which joins the box's edge).
    const int width = seen.box.width();
    const int height = seen.box.height();
    const auto apart = [&](int x, int y) { return contrast(at(seen.box.left() + x, seen.box.top() + y), seen.ground) >= 1.5; };
    std::vector<char> outside(size_t(width) * size_t(height), 0);
    if (seen.onPlate) {
        std::vector<QPoint> pending;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x == 0 || y == 0 || x == width - 1 || y == height - 1) && apart(x, y))
                    pending.emplace_back(x, y);
        while (!pending.empty()) {
            const QPoint p = pending.back();
            pending.pop_back();
            char& mark = outside[size_t(p.y()) * size_t(width) + size_t(p.x())];
            if (mark)
                continue;
            mark = 1;
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint next = p + step;
                if (next.x() >= 0 && next.y() >= 0 && next.x() < width && next.y() < height && apart(next.x(), next.y()))
                    pending.push_back(next);
            }
        }
    }
    std::vector<double> onGround;
    std::vector<double> onPanel;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!apart(x, y) || outside[size_t(y) * size_t(width) + size_t(x)])
                continue;
            const QRgb color = at(seen.box.left() + x, seen.box.top() + y);
            onGround.push_back(contrast(color, seen.ground));
            onPanel.push_back(contrast(color, seen.panel));
        }
    }
    seen.glyphPixels = int(onGround.size());
    seen.glyphOnGround = detail::median(onGround);
    seen.glyphOnPanel = detail::median(onPanel);
    return seen;
}

} // namespace quelvar::test
