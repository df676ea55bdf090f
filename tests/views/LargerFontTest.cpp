#include "LookCheck.h"
#include "WholeViews.h"
#include "core/Localization.h"
#include "support/TestRegistry.h"
#include "views/UiStyle.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The desktop's font at 13 points (a larger font than the views were laid out for).
constexpr qreal kLargerFontPixels = 13.0 * 4 / 3;

qreal fontPixels(const QQuickItem* text)
{
    const QFont font = text->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
}

// What is wrong with the texts of `window` at the larger font: a text left at a size far below
// the desktop's (it did not follow the font), a text cut short or running out of its box, two
// texts drawn over each other, a button's label with no room beside it, and a control's text
// (a picker's, a button's, a field's) that leaves the control's outlined box.
QStringList faults(QQuickWindow* window)
{
    QList<QQuickItem*> items;
    look::collectItems(window->contentItem(), items);
    QList<QQuickItem*> texts;
    for (QQuickItem* item : std::as_const(items)) {
        if (!item->inherits("QQuickText") || item->property("text").toString().trimmed().isEmpty())
            continue;
        if (look::drawnOpacity(item) < 0.01 || look::seenRect(item, window).isEmpty())
            continue;
        texts.append(item);
    }
    QStringList found;
    for (const QQuickItem* item : std::as_const(items)) {
        // A button keeps room beside its label, enabled or not.
        if (item->inherits("QQuickButton") && !item->inherits("QQuickToolButton") && look::drawnOpacity(item) > 0.01 && item->property("display").toInt() != 0
            && std::min(item->property("leftPadding").toReal(), item->property("rightPadding").toReal()) < 8)
            found.append(look::describe(item) + QStringLiteral(" has no room beside its label"));
    }
    for (const QQuickItem* text : std::as_const(texts)) {
        // The smallest the views letter anything is a little over two thirds of the body size.
        if (fontPixels(text) < kLargerFontPixels * 0.65)
            found.append(look::describe(text) + QStringLiteral(" stays at %1 px").arg(fontPixels(text)));
        const bool wraps = text->property("wrapMode").toInt() != 0;
        if (text->property("truncated").toBool() || (!wraps && text->property("contentWidth").toReal() > text->width() + 1))
            found.append(look::describe(text) + QStringLiteral(" needs %1, has %2").arg(text->property("contentWidth").toReal()).arg(text->width()));
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QRectF first = look::letters(texts[i]).adjusted(1, 1, -1, -1);
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (first.intersects(look::letters(texts[j])))
                found.append(look::describe(texts[i]) + QStringLiteral(" runs into ") + look::describe(texts[j]));
        }
    }
    found += boxedTextFaults(window);
    return found;
}

} // namespace

// With a larger desktop font (13 points) every text of the views follows it, and the layouts
// grow with their texts: nothing is cut short, runs out of its box or into another text, on every
// settings page (a profile in each group of settings) and each step of the tour, in English and
// Czech. Each window is drawn once per page; pictures for review.
class LargerFontTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WholeViews> m_views;
    QFont m_desktopFont;

private Q_SLOTS:
    void init()
    {
        m_desktopFont = QGuiApplication::font();
        QFont larger = m_desktopFont;
        larger.setPointSizeF(13);
        QGuiApplication::setFont(larger);
        m_views = std::make_unique<WholeViews>();
        m_views->furnish();
    }

    void cleanup()
    {
        m_views.reset();
        QGuiApplication::setFont(m_desktopFont);
        Localization::updateBundle(AppLanguage::en);
    }

    void everyPageFollowsTheFont_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("cs") << AppLanguage::cs;
    }
    void everyPageFollowsTheFont()
    {
        QFETCH(AppLanguage, language);
        m_views->state().setLanguage(language);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QStringList found;
        const auto settings = m_views->settings(SettingsTab::general, {1100, 1600});
        QVERIFY(settings->find(QStringLiteral("settings.pageLoader")));
        const QQuickItem* anyLabel = settings->find(QStringLiteral("settings.sidebar.profilesHeading"));
        QVERIFY(fontPixels(anyLabel) > 10);
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::profiles, SettingsTab::activation, SettingsTab::protection}) {
            showEachGroup(*settings, m_views->navigation(), tab, [&](const QString& group) {
                const QString page = rawValue(tab) + (group.isEmpty() ? QString() : u'-' + group);
                const QStringList here = faults(settings->window());
                for (const QString& fault : here)
                    found.append(page + QStringLiteral(": ") + fault);
                if (!here.isEmpty() || group.isEmpty() || group == u"reminders")
                    settings->screenshot(QStringLiteral("larger-font-%1-%2").arg(tag, page));
            });
        }
        const auto tour = m_views->tour(true, {820, 640});
        for (const QString& step : m_views->tourModel().stepNames()) {
            m_views->step(*tour, step);
            for (const QString& fault : faults(tour->window()))
                found.append(QStringLiteral("tour ") + step + QStringLiteral(": ") + fault);
        }
        tour->screenshot(QStringLiteral("larger-font-%1-tour").arg(tag));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QUELVAR_TEST(LargerFontTest);
#include "LargerFontTest.moc"
