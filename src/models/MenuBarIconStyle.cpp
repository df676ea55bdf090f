#include "models/MenuBarIconStyle.h"

#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"

#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <memory>

namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("MenuBarIcon"));
    return instance;
}

// Past this a "high-density" ratio is a mistake, and the image it asks for would be huge.
constexpr qreal kMaxDevicePixelRatio = 16.0;

// The drawing of `name`, or nothing when the lookup has none or the data is not a drawable SVG.
std::unique_ptr<QSvgRenderer> loadDrawing(const IconLookup& lookup, const QString& name)
{
    return IconLibrary::drawing(lookup ? lookup(name) : QByteArray());
}

qreal usableRatio(qreal devicePixelRatio)
{
    if (std::isfinite(devicePixelRatio) && devicePixelRatio > 0 && devicePixelRatio <= kMaxDevicePixelRatio)
        return devicePixelRatio;
    logger().error("Menu-bar icon: unusable device pixel ratio %f, drawing at 1", devicePixelRatio);
    return 1.0;
}

TemplateImage renderTemplate(QSvgRenderer* drawing, qreal devicePixelRatio)
{
    const int pixels = qRound(MenuBarIconStyle::kPointSize * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    if (drawing) {
        // The painter works in points: the image's pixel ratio scales it to device pixels.
        const QRectF bounds(0, 0, MenuBarIconStyle::kPointSize, MenuBarIconStyle::kPointSize);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawing->render(&painter, IconLibrary::aspectFit(drawing->viewBoxF().size(), bounds));
        // A mask carries its drawing in alpha alone; ink every covered pixel black so no colour of
        // the drawing survives the tray's tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(bounds, Qt::black);
    }
    TemplateImage icon;
    icon.image = std::move(image);
    return icon;
}

} // namespace

const QList<MenuBarIconStyle>& MenuBarIconStyle::allCases()
{
    static const QList<MenuBarIconStyle> cases = [] {
        QList<MenuBarIconStyle> styles;
        for (Value value : quelvar::allCases<Value>())
            styles.append(value);
        return styles;
    }();
    return cases;
}

std::optional<MenuBarIconStyle> MenuBarIconStyle::fromRawValue(QStringView rawValue)
{
    const std::optional<Value> value = quelvar::fromRawValue<Value>(rawValue);
    return value ? std::optional<MenuBarIconStyle>(*value) : std::nullopt;
}

QString MenuBarIconStyle::rawValue() const
{
    return quelvar::rawValue(m_value);
}

QString MenuBarIconStyle::displayName() const
{
    return L(QStringLiteral("settings.icon.") + rawValue());
}

QString MenuBarIconStyle::drawingName(bool isActive) const
{
    switch (m_value) {
    case originalCup:
        return isActive ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("cup.and.saucer");
    case mug:
        return isActive ? QStringLiteral("mug.fill") : QStringLiteral("mug");
    case ring:
        return isActive ? QStringLiteral("circle.fill") : QStringLiteral("circle");
    case infinity:
        // One symbol in two weights: heavy while awake, light while not.
        return isActive ? QStringLiteral("infinity.heavy") : QStringLiteral("infinity.light");
    case coffee:
    case laptop:
    case terminal:
    case monogram:
    case thumb:
        break;
    }
    return QStringLiteral("MenuBar-%1-%2").arg(rawValue(), isActive ? QStringLiteral("active") : QStringLiteral("inactive"));
}

TemplateImage MenuBarIconStyle::trayIcon(bool isActive, const IconLookup& lookup) const
{
    QString name = drawingName(isActive);
    std::unique_ptr<QSvgRenderer> drawing = loadDrawing(lookup, name);
    if (!drawing) {
        logger().error("Menu-bar icon %{public}s is missing, drawing %{public}s instead", name, kFallbackIcon);
        name = QString::fromLatin1(kFallbackIcon);
        drawing = loadDrawing(lookup, name);
        if (!drawing)
            logger().error("Menu-bar icon %{public}s is missing too; the icon stays empty", kFallbackIcon);
    }
    TemplateImage icon;
    icon.isActive = isActive;
    // The drawing chosen above, read once and drawn at each size a tray asks for.
    icon.redraw = [drawing = std::shared_ptr<QSvgRenderer>(std::move(drawing))](qreal ratio) {
        return renderTemplate(drawing.get(), usableRatio(ratio)).image;
    };
    return icon;
}

TemplateImage MenuBarIconStyle::image(bool isActive, qreal devicePixelRatio, const IconLookup& lookup) const
{
    TemplateImage icon = trayIcon(isActive, lookup);
    icon.image = icon.redraw(usableRatio(devicePixelRatio));
    return icon;
}

} // namespace quelvar
