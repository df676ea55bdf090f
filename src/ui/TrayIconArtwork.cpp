#include "ui/TrayIconArtwork.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quelvar::TrayIconArtwork {

namespace {

const QColor kLightInk(0xf5, 0xf5, 0xf5);
const QColor kDarkInk(0x1e, 0x1e, 0x1e);
const QColor kDarkRim(0x14, 0x14, 0x14);
const QColor kLightRim(0xff, 0xff, 0xff);

// Where nothing tells the panel's shade, the light glyph sits on a dark plate: the pair reads the
// same on a panel of either shade, so a filled glyph stays filled on a light panel instead of
// showing as its rim. The plate fills the whole square, with no see-through corners: a tray that
// cannot blend (an embedding tray on a window without an alpha channel) fills what is see-through
// with its own colour, which need not be the panel's. The plate's margin, per pixel of the icon.
constexpr double kPlateMargin = 1.0 / 10.0;

// One device pixel of rim on tray-sized icons, more on large ones.
int rimWidth(int pixels)
{
    return std::max(1, int(std::lround(pixels / 24.0)));
}

// Thin strokes drawn at tray size cover most pixels they cross only in part and come out faint;
// fuller coverage keeps them solid without thickening them.
constexpr float kCoverageBoost = 1.6f;

// The mask of `icon` as `pixels` square, one alpha value per pixel.
std::vector<float> maskAt(const TemplateImage& icon, int pixels)
{
    QImage image = icon.redraw ? icon.redraw(pixels / MenuBarIconStyle::kPointSize) : QImage();
    // A size the drawing is not drawn at (past the largest ratio) is scaled from what there is.
    if (image.size() != QSize(pixels, pixels))
        image = (image.isNull() ? icon.image : image).scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<float> alpha(size_t(pixels) * size_t(pixels), 0.0f);
    const QPoint offset((pixels - image.width()) / 2, (pixels - image.height()) / 2);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            alpha[size_t(y + offset.y()) * size_t(pixels) + size_t(x + offset.x())] = std::min(1.0f, kCoverageBoost * float(qAlpha(line[x])) / 255.0f);
    }
    return alpha;
}

// `mask` grown by `radius` pixels with soft round corners: the rim's coverage. Each covered pixel
// spreads its coverage over the round kernel around it; the kernel's weights are worked out once.
std::vector<float> grown(const std::vector<float>& mask, int pixels, int radius)
{
    const int side = 2 * radius + 1;
    std::vector<float> reach(size_t(side) * size_t(side));
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx)
            reach[size_t(dy + radius) * size_t(side) + size_t(dx + radius)]
                = std::clamp(float(radius) + 1.0f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
    }
    std::vector<float> result(mask.size(), 0.0f);
    for (int sy = 0; sy < pixels; ++sy) {
        for (int sx = 0; sx < pixels; ++sx) {
            const float cover = mask[size_t(sy) * size_t(pixels) + size_t(sx)];
            if (cover <= 0.0f)
                continue;
            for (int y = std::max(0, sy - radius); y <= std::min(pixels - 1, sy + radius); ++y) {
                const float* weights = &reach[size_t(y - sy + radius) * size_t(side)];
                float* row = &result[size_t(y) * size_t(pixels)];
                for (int x = std::max(0, sx - radius); x <= std::min(pixels - 1, sx + radius); ++x)
                    row[x] = std::max(row[x], cover * weights[x - sx + radius]);
            }
        }
    }
    return result;
}

double linear(int channel)
{
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

Inks inks(const PanelAppearance::Reading& panel)
{
    QColor glyph = panel.shade == PanelAppearance::Shade::light ? kDarkInk : kLightInk;
    if (panel.foreground)
        glyph = QColor::fromRgb(QRgb(*panel.foreground));
    const QColor rim = contrast(glyph.rgb(), kDarkRim.rgb()) >= contrast(glyph.rgb(), kLightRim.rgb()) ? kDarkRim : kLightRim;
    return Inks{glyph, rim};
}

bool drawsPlate(const PanelAppearance::Reading& panel)
{
    return panel.shade == PanelAppearance::Shade::unknown && !panel.foreground;
}

std::optional<QColor> plateColor(const TemplateImage& icon, const PanelAppearance::Reading& panel)
{
    return icon.isTemplate && drawsPlate(panel) ? std::optional(kDarkRim) : std::nullopt;
}

QImage draw(const TemplateImage& icon, int pixels, const PanelAppearance::Reading& panel)
{
    pixels = std::max(pixels, 1);
    if (!icon.isTemplate) {
        QImage image = icon.image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
        return image;
    }
    const bool plate = plateColor(icon, panel) && pixels > 4;
    // The plate is the glyph's contrast; a rim around the glyph would only thicken it.
    const int inset = plate ? std::max(1, int(std::lround(pixels * kPlateMargin))) : (pixels > 4 ? rimWidth(pixels) : 0);
    const int rim = plate ? 0 : inset;
    const int inner = pixels - 2 * inset;
    const std::vector<float> glyphInner = maskAt(icon, inner);
    // The glyph inset, on the full canvas.
    std::vector<float> glyph(size_t(pixels) * size_t(pixels), 0.0f);
    for (int y = 0; y < inner; ++y)
        std::copy_n(glyphInner.begin() + std::ptrdiff_t(y) * inner, inner, glyph.begin() + std::ptrdiff_t(y + inset) * pixels + inset);
    const std::vector<float> rimCover = rim > 0 ? grown(glyph, pixels, rim) : std::vector<float>(glyph.size(), 0.0f);

    const Inks colors = plate ? Inks{kLightInk, kDarkRim} : inks(panel);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (plate)
        image.fill(colors.rim);
    for (int y = 0; y < pixels; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const float top = glyph[size_t(y) * size_t(pixels) + size_t(x)];
            // Under the glyph: the rim, or the plate already painted.
            const float under = plate ? float(qAlpha(line[x])) / 255.0f * (1.0f - top)
                                      : rimCover[size_t(y) * size_t(pixels) + size_t(x)] * (1.0f - top);
            const auto channel = [&](int glyphValue, int rimValue) { return int(std::lround(float(glyphValue) * top + float(rimValue) * under)); };
            line[x] = qRgba(channel(colors.glyph.red(), colors.rim.red()), channel(colors.glyph.green(), colors.rim.green()),
                            channel(colors.glyph.blue(), colors.rim.blue()), int(std::lround(255.0f * (top + under))));
        }
    }
    return image;
}

double relativeLuminance(QRgb color)
{
    return 0.2126 * linear(qRed(color)) + 0.7152 * linear(qGreen(color)) + 0.0722 * linear(qBlue(color));
}

double contrast(QRgb first, QRgb second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace quelvar::TrayIconArtwork
