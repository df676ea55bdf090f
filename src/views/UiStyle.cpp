#include "views/UiStyle.h"

#include "views/TourStyle.h"
#include "views/ViewPalette.h"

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
    connect(&ViewPalette::shared(), &ViewPalette::changed, this, &UiStyle::selectedLinkFillChanged);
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
