#include "views/ViewPalette.h"

#include "platform/PanelAppearance.h"
#include "ui/TrayIconArtwork.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

#include <memory>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quelvar {

namespace {

constexpr QPalette::ColorRole kRoles[] = {
    QPalette::WindowText, QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Dark,
    QPalette::Mid, QPalette::Text, QPalette::BrightText, QPalette::ButtonText, QPalette::Base,
    QPalette::Window, QPalette::Shadow, QPalette::Highlight, QPalette::HighlightedText, QPalette::Link,
    QPalette::LinkVisited, QPalette::AlternateBase, QPalette::ToolTipBase, QPalette::ToolTipText,
    QPalette::PlaceholderText};

// The names Qt Quick's palette gives the roles, in the order of kRoles.
constexpr const char* kRoleNames[] = {
    "windowText", "button", "light", "midlight", "dark", "mid", "text", "brightText", "buttonText", "base",
    "window", "shadow", "highlight", "highlightedText", "link", "linkVisited", "alternateBase", "toolTipBase",
    "toolTipText", "placeholderText"};

static_assert(std::size(kRoles) == std::size(kRoleNames));

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightness()
           < palette.color(QPalette::Active, QPalette::WindowText).lightness();
}

QColor mixed(const QColor& a, const QColor& b, double shareOfA)
{
    const auto channel = [shareOfA](int first, int second) { return int(std::lround(first * shareOfA + second * (1 - shareOfA))); };
    return QColor::fromRgb(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

QPalette paletteOf(const QColor& window, const QColor& text, const QColor& base, const QColor& button,
                   const QColor& disabledText, bool dark)
{
    QPalette palette(button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, mixed(base, window, 0.5));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::Highlight, QColor::fromRgb(10, 102, 216));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, dark ? QColor::fromRgb(120, 174, 255) : QColor::fromRgb(10, 92, 196));
    palette.setColor(QPalette::LinkVisited, dark ? QColor::fromRgb(190, 150, 255) : QColor::fromRgb(110, 50, 170));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

ViewPalette& ViewPalette::shared()
{
    // Lives as long as the process; the views that follow it go first.
    static ViewPalette* const instance = new ViewPalette;
    return *instance;
}

ViewPalette::ViewPalette()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    update();
}

void ViewPalette::setDesktopPreference(Preference preference)
{
    if (m_preference == preference)
        return;
    m_preference = preference;
    update();
}

void ViewPalette::follow(const PanelAppearance* appearance)
{
    disconnect(m_following);
    m_following = {};
    if (!appearance) {
        setDesktopPreference(Preference::none);
        return;
    }
    const auto take = [this, appearance] {
        switch (appearance->reading().desktop) {
        case PanelAppearance::Shade::dark:
            setDesktopPreference(Preference::dark);
            break;
        case PanelAppearance::Shade::light:
            setDesktopPreference(Preference::light);
            break;
        case PanelAppearance::Shade::unknown:
            setDesktopPreference(Preference::none);
            break;
        }
    };
    take();
    m_following = connect(appearance, &PanelAppearance::changed, this, take);
}

bool ViewPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

QPalette ViewPalette::darkPalette()
{
    return paletteOf(QColor::fromRgb(0x32, 0x32, 0x32), QColor::fromRgb(0xe8, 0xe8, 0xe8), QColor::fromRgb(0x26, 0x26, 0x26),
                     QColor::fromRgb(0x3c, 0x3c, 0x3c), QColor::fromRgb(0x8c, 0x8c, 0x8c), true);
}

QPalette ViewPalette::lightPalette()
{
    return paletteOf(QColor::fromRgb(0xef, 0xef, 0xef), Qt::black, Qt::white, QColor::fromRgb(0xef, 0xef, 0xef),
                     QColor::fromRgb(0x80, 0x80, 0x80), false);
}

QColor ViewPalette::readableOn(const QColor& ink, const QList<QColor>& behind, double ratio)
{
    if (behind.isEmpty())
        return ink;
    const auto readsEverywhere = [&behind, ratio](const QColor& colour) {
        for (const QColor& background : behind) {
            if (TrayIconArtwork::contrast(colour.rgb(), background.rgb()) < ratio)
                return false;
        }
        return true;
    };
    // Away from the backgrounds' side: lighter on dark ones, darker on light ones.
    double luminance = 0;
    for (const QColor& background : behind)
        luminance += TrayIconArtwork::relativeLuminance(background.rgb());
    const bool lighten = luminance / double(behind.size()) < 0.18;
    QColor colour = ink.toHsl();
    const int hue = colour.hslHue();
    const int saturation = colour.hslSaturation();
    for (int lightness = colour.lightness(); !readsEverywhere(colour);) {
        lightness += lighten ? 3 : -3;
        if (lightness < 0 || lightness > 255)
            return lighten ? QColor(Qt::white) : QColor(Qt::black);
        colour = QColor::fromHsl(hue, saturation, lightness);
    }
    // Eight bits a channel, as QML keeps colours, so the same colour compares equal on both sides.
    return QColor::fromRgb(colour.rgb());
}

QColor ViewPalette::drawnButtonTop(const QColor& button)
{
    // The style first brightens the palette's button by more the darker it is (a dark grey by a
    // fifth) and takes a quarter of its saturation away, then shades it from 24 % lighter at the
    // top; only a button not hovered is dimmed by 4 % again. Its label must read on this, the
    // lightest part of a hovered button.
    const int brighten = 100 + std::max(1, (180 - qGray(button.rgb())) / 6);
    QColor base = button.lighter(brighten).toHsv();
    base.setHsv(base.hsvHue(), int(base.hsvSaturation() * 0.75), base.value(), base.alpha());
    return QColor::fromRgb(base.lighter(124).rgb());
}

void ViewPalette::makeControlsReadable()
{
    // A platform theme's palette is made for widgets, which draw a button flat: darken (or lighten)
    // the button until its label reads on the lightest part of the style's shaded fill too.
    const QColor label = m_palette.color(QPalette::Active, QPalette::ButtonText);
    const bool lightLabel = TrayIconArtwork::relativeLuminance(label.rgb()) > 0.18;
    QColor button = m_palette.color(QPalette::Active, QPalette::Button);
    for (int step = 0; step < 40 && TrayIconArtwork::contrast(label.rgb(), drawnButtonTop(button).rgb()) < 4.6; ++step)
        button = lightLabel ? button.darker(106) : button.lighter(106);
    // Placeholders are the only hint of what a field is for: they must read like any text.
    const QColor placeholder = readableOn(m_palette.color(QPalette::Active, QPalette::PlaceholderText),
                                          {m_palette.color(QPalette::Active, QPalette::Base)}, 4.6);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        m_palette.setColor(group, QPalette::Button, button);
        m_palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
}

void ViewPalette::update()
{
    const QPalette application = QGuiApplication::palette();
    const bool applicationDark = isDarkPalette(application);
    if (m_preference == Preference::dark && !applicationDark)
        m_palette = darkPalette();
    else if (m_preference == Preference::light && applicationDark)
        m_palette = lightPalette();
    else
        m_palette = application;
    m_dark = isDarkPalette(m_palette);
    makeControlsReadable();

    // Inks stand on the window and on cards, and on the pale accent fills of chosen tiles, badges
    // and tags (the accent at 10 to 14 %); dimmed and destructive texts also on buttons.
    const QColor accent = QColor::fromRgb(10, 102, 216);
    const QList<QColor> surfaces{window(), card()};
    const QList<QColor> tinted = surfaces + QList<QColor>{mixed(accent, window(), 0.14), mixed(accent, card(), 0.14)};
    const QColor buttonTop = drawnButtonTop(m_palette.color(QPalette::Active, QPalette::Button));
    m_secondary = readableOn(mixed(text(), window(), 0.6), tinted + QList<QColor>{buttonTop}, 4.6);
    m_separator = text();
    m_separator.setAlphaF(0.14f);
    // A little over the 3:1 an outline needs, as a margin.
    m_controlBorder = readableOn(mixed(text(), window(), 0.45), surfaces, 3.2);
    m_accentInk = readableOn(accent, tinted, 4.6);
    m_warning = readableOn(QColor::fromRgb(230, 126, 0), surfaces, 4.6);
    m_success = readableOn(QColor::fromRgb(40, 160, 70), surfaces, 4.6);
    m_destructive = readableOn(QColor::fromRgb(215, 40, 30), surfaces + QList<QColor>{buttonTop}, 4.6);
    Q_EMIT changed();
}

void ViewPalette::paint(QObject* owner) const
{
    QObject* const palette = owner ? owner->property("palette").value<QObject*>() : nullptr;
    if (!palette)
        return;
    const std::pair<const char*, QPalette::ColorGroup> groups[] = {
        {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
    for (const auto& [name, group] : groups) {
        QObject* const colours = palette->property(name).value<QObject*>();
        for (std::size_t i = 0; colours && i < std::size(kRoles); ++i)
            colours->setProperty(kRoleNames[i], m_palette.color(group, kRoles[i]));
    }
}

void ViewPalette::paintPopups(QQuickItem* overlay) const
{
    for (QQuickItem* child : overlay->childItems()) {
        if (child->inherits("QQuickPopupItem"))
            paint(child);
    }
}

void ViewPalette::applyTo(QQuickWindow* window)
{
    if (!window)
        return;
    // Popups (sheets, menus, the lists of pickers) do not take the window's palette here: each is
    // painted as it opens, when it is put on the window's overlay.
    QQuickItem* const content = window->contentItem();
    const auto followOverlay = [this, content, followed = std::make_shared<QPointer<QQuickItem>>()] {
        for (QQuickItem* child : content->childItems()) {
            if (!child->inherits("QQuickOverlay") || *followed == child)
                continue;
            *followed = child;
            paintPopups(child);
            connect(child, &QQuickItem::childrenChanged, child, [this, child] { paintPopups(child); });
        }
    };
    const auto paintAll = [this, window, content] {
        paint(window);
        paint(content);
        for (QQuickItem* child : content->childItems()) {
            if (child->inherits("QQuickOverlay"))
                paintPopups(child);
        }
    };
    paintAll();
    followOverlay();
    connect(content, &QQuickItem::childrenChanged, window, followOverlay);
    connect(this, &ViewPalette::changed, window, paintAll);
}

} // namespace quelvar
