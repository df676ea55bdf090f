#pragma once

#include "models/IconLibrary.h"
#include "models/RawStringEnum.h"

#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

namespace quelvar {

// An icon drawn for the tray to tint: only the alpha channel carries the drawing (the colour
// channels are plain black), and `isTemplate` tells the tray to colour it to fit the panel. The
// image is in device pixels with its devicePixelRatio set, so its size in points is
// `image.deviceIndependentSize()`.
struct TemplateImage {
    QImage image;
    bool isTemplate = true;
    // What a desktop tray needs besides the picture: the state it shows, and the drawing again at
    // another number of device pixels per point, as a tray asks for several sizes. Without
    // `redraw` the image is scaled.
    bool isActive = false;
    std::function<QImage(qreal devicePixelRatio)> redraw;
};

// The user's choice of status-item icon, stored as its raw value (the case name).
class MenuBarIconStyle {
public:
    // In the order of allCases().
    enum Value : quint8 { originalCup, coffee, mug, laptop, ring, infinity, terminal, monogram, thumb };

    // The icon's size in points, whatever the shape of its drawing.
    static constexpr double kPointSize = 18.0;
    // Drawn whenever the style's own drawing cannot be had.
    static constexpr const char* kFallbackIcon = "cup.and.saucer";

    // The default style, the thumb. Qt reads a property into a default-made value, so without it
    // the state object's style could not be read through the meta-object system (views).
    constexpr MenuBarIconStyle() : m_value(thumb) {}
    constexpr MenuBarIconStyle(Value value) : m_value(value) {}

    static const QList<MenuBarIconStyle>& allCases();
    // Exact case: "thumb" is thumb, "Thumb" is no style.
    static std::optional<MenuBarIconStyle> fromRawValue(QStringView rawValue);

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // L("settings.icon.<raw value>").
    QString displayName() const;

    // The 18 × 18 point icon for the active or the inactive state, drawn aspect-fit and centred from
    // the style's drawing (or "cup.and.saucer" when that is missing), at `devicePixelRatio` device
    // pixels per point. Built anew on every call.
    TemplateImage image(bool isActive, qreal devicePixelRatio = 1.0,
                        const IconLookup& lookup = &IconLibrary::bundled) const;
    // The same icon as a tray draws it: the drawing, read once and drawn at each size the tray asks
    // for (`redraw`); no picture is drawn ahead, so `image` stays empty.
    TemplateImage trayIcon(bool isActive, const IconLookup& lookup = &IconLibrary::bundled) const;

    // The name of the style's drawing among the program's icons ("MenuBar-thumb-active",
    // "circle.fill").
    QString drawingName(bool isActive) const;

    bool operator==(const MenuBarIconStyle&) const = default;

private:

    Value m_value;
};

template <>
struct RawStringEnumCases<MenuBarIconStyle::Value> {
    static constexpr const char* typeName = "MenuBarIconStyle";
    static constexpr std::array names{"originalCup", "coffee", "mug", "laptop", "ring", "infinity", "terminal", "monogram", "thumb"};
};

inline size_t qHash(MenuBarIconStyle style, size_t seed = 0) noexcept
{
    return ::qHash(int(style.value()), seed);
}

} // namespace quelvar
