/*
 * Keeps the look flag and text scale that QML binds to. A new instance copies the process-wide
 * flag, so setDefaultModern reaches only instances made after it, while setModern switches one
 * instance and signals its bindings. The scale is read from the application font at construction
 * and whenever that font changes, so the application object must exist first.
 */
#include "views/UiStyle.h"

#include "views/TourStyle.h"
#include "views/ViewPalette.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace quelvar {

namespace {

bool& processDefault()
{
    static bool modern = true;
    return modern;
}

} // namespace

UiStyle::UiStyle(QObject* parent)
    : QObject(parent)
    , m_modern(processDefault())
{
    connect(this, &UiStyle::modernChanged, this, &UiStyle::selectedLinkFillChanged);
    // The fill is made of TourStyle's colours, so a palette change must make QML read it again
    // too.
    connect(&ViewPalette::shared(), &ViewPalette::changed, this, &UiStyle::selectedLinkFillChanged);
    qGuiApp->installEventFilter(this);
    readFont();
}

bool UiStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange)
        readFont();
    return QObject::eventFilter(watched, event);
}

void UiStyle::readFont()
{
    const QFont font = QGuiApplication::font();
    // A point is 4/3 of a logical pixel, as Qt Quick lays a font out.
    const qreal pixels = font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF() * 4 / 3;
    // A 12-point font is 16 pixels and gives 1.2; a 9-point one is 12 pixels, 0.9, raised to 1.
    const qreal scale = std::max<qreal>(1, pixels / kDesignedFontPixels);
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    Q_EMIT textScaleChanged();
}

UiStyle* UiStyle::create(QQmlEngine*, QJSEngine*)
{
    // The engine owns what a singleton factory returns.
    return new UiStyle;
}

bool UiStyle::defaultModern()
{
    return processDefault();
}

void UiStyle::setDefaultModern(bool modern)
{
    processDefault() = modern;
}

void UiStyle::setModern(bool modern)
{
    if (m_modern == modern)
        return;
    m_modern = modern;
    Q_EMIT modernChanged();
}

QColor UiStyle::selectedLinkFill() const
{
    if (!m_modern)
        return TourStyle::cardColor();
    QColor fill = TourStyle::primaryColor();
    fill.setAlphaF(0.08f);
    return fill;
}

} // namespace quelvar
