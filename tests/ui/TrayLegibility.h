#pragma once

#include "ui/TrayIconArtwork.h"

#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>

namespace quelvar::test {

// The panels a tray icon must read on: a dark desktop's bar and a light one.
inline constexpr QRgb kDarkPanel = 0xff1d1d1d;
inline constexpr QRgb kLightPanel = 0xfff2f2f2;
// WCAG's least contrast for graphics that carry meaning.
inline constexpr double kLeastContrast = 3.0;

// How an icon reads on a panel: the contrast of its strongest fully opaque pixel against the
// panel, and the share of the edge of what shows (pixels that differ visibly from the panel, next
// to ones that do not) that has a pixel of at least 3:1 near it (within the width of the rim, one
// pixel per 24 of the icon's size, and one pixel more for the glyph's soft edge), so the whole
// shape shows rather than a few dots. A backing that melts into the panel is not part of the
// shape; the glyph on it is.
struct Legibility {
    double strongest = 1.0;
    double tracedEdge = 0.0;
};

inline QRgb composited(QRgb pixel, QRgb panel)
{
    const double alpha = qAlpha(pixel) / 255.0;
    const auto mix = [&](int ink, int back) { return int(std::lround(ink * alpha + back * (1.0 - alpha))); };
    return qRgb(mix(qRed(pixel), qRed(panel)), mix(qGreen(pixel), qGreen(panel)), mix(qBlue(pixel), qBlue(panel)));
}

inline Legibility legibility(const QImage& picture, QRgb panel)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    const auto covered = [&](int x, int y) {
        return inside(x, y) && TrayIconArtwork::contrast(composited(image.pixel(x, y), panel), panel) >= 1.5;
    };
    const auto stands = [&](int x, int y) {
        return inside(x, y) && TrayIconArtwork::contrast(composited(image.pixel(x, y), panel), panel) >= kLeastContrast;
    };
    const int reach = std::max(1, int(std::lround(width / 24.0))) + 1;
    Legibility result;
    int edge = 0;
    int traced = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (qAlpha(image.pixel(x, y)) == 255)
                result.strongest = std::max(result.strongest, TrayIconArtwork::contrast(image.pixel(x, y) | 0xff000000, panel));
            if (!covered(x, y) || (covered(x - 1, y) && covered(x + 1, y) && covered(x, y - 1) && covered(x, y + 1)))
                continue;
            ++edge;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = stands(x + dx, y + dy);
            traced += near ? 1 : 0;
        }
    }
    result.tracedEdge = edge > 0 ? double(traced) / edge : 0.0;
    return result;
}

// The figure of a picture composited on `panel`: pixels whose tone (light or dark) differs from the
// tone of the picture's outermost ring, which is what the glyph sits on (the panel, or a plate). A
// filled glyph has far more figure than its outline; a light filled glyph drawn with a dark rim on
// a light panel shows only the rim, no more figure than an outline.
inline QList<bool> figure(const QImage& picture, QRgb panel)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const auto light = [&](int x, int y) { return TrayIconArtwork::relativeLuminance(composited(image.pixel(x, y), panel)) > 0.18; };
    int lightRing = 0;
    int ring = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x != 0 && y != 0 && x != width - 1 && y != height - 1)
                continue;
            ++ring;
            lightRing += light(x, y) ? 1 : 0;
        }
    }
    const bool groundIsLight = 2 * lightRing > ring;
    QList<bool> result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.append(light(x, y) != groundIsLight);
    return result;
}

inline int figurePixels(const QImage& picture, QRgb panel)
{
    const QList<bool> pixels = figure(picture, panel);
    return int(std::count(pixels.cbegin(), pixels.cend(), true));
}

// A sheet for review: each row's pictures drawn on a dark and then a light panel, magnified
// `zoom` times without smoothing so single pixels show.
inline QImage panelSheet(const QList<QList<QImage>>& rows, int zoom)
{
    int cell = 0;
    int columns = 0;
    for (const QList<QImage>& row : rows) {
        columns = std::max(columns, int(row.size()));
        for (const QImage& picture : row)
            cell = std::max(cell, picture.width() * zoom + 8);
    }
    QImage sheet(cell * columns * 2, cell * int(rows.size()), QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, sheet.width() / 2, sheet.height()), QColor::fromRgb(kDarkPanel));
    painter.fillRect(QRect(sheet.width() / 2, 0, sheet.width() / 2, sheet.height()), QColor::fromRgb(kLightPanel));
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QImage& picture = rows[r][c];
                const QSize size = picture.size() * zoom;
                painter.drawImage(QRect(QPoint(half * cell * columns + c * cell + (cell - size.width()) / 2, r * cell + (cell - size.height()) / 2), size),
                                  picture);
            }
        }
    }
    return sheet;
}

} // namespace quelvar::test
