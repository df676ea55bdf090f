// The custom-duration panel on a real X display, for the tests that read its window back from a
// window manager: the panel as the program opens it (over a clock held at noon), in the language
// and at the desktop font size given, driven by lines on standard input:
//
//     mode <duration|until>   chooses the sheet's mode, as its mode control does
//     until <hour> <minute>   picks the time of day (one before noon is tomorrow's)
//     font <points>           the desktop's font changes to that size while the panel is open
//     layout                  only answers
//
// Each command is answered with one line once what it set off has run:
//
//     layout <sheet width> <sheet height> <buttons x> <buttons y> <buttons width> <buttons height>
//
// the size the sheet asks for and where Cancel and Activate are laid out, in the window's
// coordinates, as Qt sees them. "ready <X window id>" is printed once the panel is shown. It ends
// when its input ends. Run with QT_QPA_PLATFORM=xcb and DISPLAY set:
//
//     custom_duration_host <en|cs> <points>

#include "StdinCommands.h"
#include "core/Localization.h"
#include "foundation/Clock.h"
#include "models/RawStringEnum.h"
#include "support/qml/QmlHarness.h"
#include "views/CustomDurationSheetModel.h"
#include "views/ViewEngine.h"
#include "windows/CustomDurationPanel.h"

#include <QFont>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQuickItem>

#include <cstdio>

using namespace quelvar;

namespace {

void setFontPoints(double points)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    QGuiApplication::setFont(font);
}

bool run(CustomDurationSheetModel& model, const QStringList& words)
{
    bool ok = true;
    if (words.size() == 2 && words[0] == QLatin1String("mode")) {
        model.setMode(words[1]);
        return model.mode() == words[1];
    }
    if (words.size() == 3 && words[0] == QLatin1String("until")) {
        bool minuteOk = false;
        model.setTargetHour(words[1].toInt(&ok));
        model.setTargetMinute(words[2].toInt(&minuteOk));
        return ok && minuteOk;
    }
    if (words.size() == 2 && words[0] == QLatin1String("font")) {
        const double points = words[1].toDouble(&ok);
        if (ok)
            setFontPoints(points);
        return ok;
    }
    return words == QStringList{QStringLiteral("layout")};
}

QByteArray layout(QQuickWindow& window)
{
    QQuickItem* const sheet = test::QmlHarness::find(&window, QStringLiteral("customDuration"));
    QQuickItem* const cancel = test::QmlHarness::find(&window, QStringLiteral("customDuration.cancel"));
    QQuickItem* const activate = test::QmlHarness::find(&window, QStringLiteral("customDuration.activate"));
    if (!sheet || !cancel || !activate)
        return "no sheet";
    const QRectF buttons = test::QmlHarness::sceneRect(cancel) | test::QmlHarness::sceneRect(activate);
    QByteArray line = "layout";
    for (const qreal value : {sheet->implicitWidth(), sheet->implicitHeight(), buttons.x(), buttons.y(), buttons.width(), buttons.height()})
        line += ' ' + QByteArray::number(value, 'f', 2);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<AppLanguage> language = argc == 3 ? fromRawValue<AppLanguage>(QString::fromLatin1(argv[1])) : std::nullopt;
    bool pointsRead = false;
    const double points = argc == 3 ? QByteArray(argv[2]).toDouble(&pointsRead) : 0;
    if (!language || !pointsRead) {
        std::fputs("usage: custom_duration_host <en|cs> <points>\n", stderr);
        return 2;
    }
    ViewEngine::chooseSoftwareRendererUnlessUserChose(QProcessEnvironment::systemEnvironment());
    QGuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    setFontPoints(points);
    Localization::updateBundle(*language);

    test::QmlHarness harness;
    const QTimeZone zone("Europe/Prague");
    ManualClock clock(Date::fromQDateTime(QDateTime(QDate(2024, 6, 10), QTime(12, 0), zone)));
    CustomDurationPanel panel([&harness] { return &harness.engine(); }, clock, [](const Duration&) {}, zone);
    panel.showCustomDurationPicker();
    QQuickWindow* const window = panel.customDurationWindow();
    auto* const model = window ? window->property("sheetModel").value<CustomDurationSheetModel*>() : nullptr;
    if (!model) {
        std::fputs("the panel did not open\n", stderr);
        return 1;
    }
    test::say("ready " + QByteArray::number(window->winId()));

    const test::StdinCommands commands([window, model](const QStringList& words) {
        if (!run(*model, words)) {
            test::say("unknown command");
            return;
        }
        // The sheet lays itself out again before the window draws.
        QCoreApplication::processEvents();
        window->grabWindow();
        test::say(layout(*window));
    });
    return app.exec();
}
