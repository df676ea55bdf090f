#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"
#include "support/qml/QmlHarness.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Generous: CI runs this on two busy cores with sanitizers.
constexpr int kTimeoutMs = 30000;

// What the panel's process says of its sheet: the size it asks for and where its buttons are laid
// out, in the window's coordinates.
struct SheetLayout {
    QSizeF wanted;
    QRectF buttons;
};

// The custom-duration panel (custom_duration_host) on a virtual display of its own under openbox,
// a window manager that holds a window to the size hints it last read.
class PanelUnderWindowManager {
public:
    ~PanelUnderWindowManager()
    {
        // The panel first, so it leaves the window manager rather than the other way round.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess& process = **it;
            process.closeWriteChannel();
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    // Empty when the panel is up, else what is missing.
    QString start(const QString& language, int points)
    {
        for (const char* tool : {"openbox", "xdotool", "xwininfo", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        }
        if (!m_display.isValid())
            return QStringLiteral("no virtual display");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // The font is the one the panel's process is given, not a desktop's.
        for (const char* variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "QT_FONT_DPI", "QT_SCALE_FACTOR"})
            m_environment.remove(QString::fromLatin1(variable));

        // Up once it answers for the desktops it keeps.
        if (!launch(QStringLiteral("openbox"), {}) || !waitUntil([&] { return tool(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")}); }, kTimeoutMs))
            return QStringLiteral("openbox did not come up");
        QProcess* const panel = launch(QStringLiteral(QUELVAR_CUSTOM_DURATION_HOST), {language, QString::number(points)});
        const QByteArray ready = panel ? answer() : QByteArray();
        if (!ready.startsWith("ready "))
            return QStringLiteral("the panel did not open: %1").arg(QString::fromLocal8Bit(panel ? panel->readAllStandardError() : QByteArray()));
        m_window = ready.mid(6).trimmed();
        return {};
    }

    // Sends `command` to the panel's process; its sheet's layout once the command has run.
    std::optional<SheetLayout> ask(const QByteArray& command)
    {
        m_processes.back()->write(command + '\n');
        const QList<QByteArray> words = answer().split(' ');
        if (words.size() != 7 || words[0] != "layout")
            return std::nullopt;
        return SheetLayout{{words[1].toDouble(), words[2].toDouble()},
                           {words[3].toDouble(), words[4].toDouble(), words[5].toDouble(), words[6].toDouble()}};
    }

    // The panel's window as the X server has it: its size inside the window manager's frame.
    QSize windowSize()
    {
        QByteArray output;
        if (!tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(m_window)}, &output))
            return {};
        QSize size;
        for (const QByteArray& line : output.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("Width: "))
                size.setWidth(trimmed.mid(7).toInt());
            else if (trimmed.startsWith("Height: "))
                size.setHeight(trimmed.mid(8).toInt());
        }
        return size;
    }

    QImage screen()
    {
        QByteArray png;
        tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-strip"), QStringLiteral("png24:-")}, &png);
        return QImage::fromData(png, "PNG");
    }

private:
    QProcess* launch(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->start(program, arguments);
        const bool started = process->waitForStarted(kTimeoutMs);
        m_processes.push_back(std::move(process));
        return started ? m_processes.back().get() : nullptr;
    }

    // The panel's next line.
    QByteArray answer()
    {
        QProcess& panel = *m_processes.back();
        waitUntil([&] { return panel.canReadLine() || panel.state() != QProcess::Running; }, kTimeoutMs);
        return panel.readLine().trimmed();
    }

    bool tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        const bool done = process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (output)
            *output = process.readAllStandardOutput();
        return done;
    }

    XvfbDisplay m_display;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QByteArray m_window;
};

// What is cut off when the window the X server has is `shown`: empty when the whole sheet fits.
QString cutOff(const SheetLayout& layout, QSize shown)
{
    QStringList cuts;
    if (shown.width() < layout.wanted.width() || shown.height() < layout.wanted.height())
        cuts << QStringLiteral("the sheet asks for %1x%2").arg(layout.wanted.width()).arg(layout.wanted.height());
    if (!QRectF(QPointF(0, 0), QSizeF(shown)).contains(layout.buttons))
        cuts << QStringLiteral("Cancel and Activate lie at %1,%2 %3x%4")
                    .arg(layout.buttons.x())
                    .arg(layout.buttons.y())
                    .arg(layout.buttons.width())
                    .arg(layout.buttons.height());
    return cuts.isEmpty() ? QString() : QStringLiteral("the window is %1x%2, but %3").arg(shown.width()).arg(shown.height()).arg(cuts.join(QStringLiteral("; ")));
}

} // namespace

// The custom-duration panel under a real window manager, which holds a window to its size hints:
// the window the X server shows holds the whole sheet, Cancel and Activate included, in each mode
// and with the tomorrow hint, in English and Czech, at 10 and 13 points, and after the desktop's
// font changes while it is open. Screenshots land in the artefacts.
class RealWindowManagerPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeSheetShowsInEveryMode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("changedPoints");
        QTest::newRow("en-10pt") << QStringLiteral("en") << 10 << 13;
        QTest::newRow("cs-10pt") << QStringLiteral("cs") << 10 << 13;
        QTest::newRow("en-13pt") << QStringLiteral("en") << 13 << 10;
        QTest::newRow("cs-13pt") << QStringLiteral("cs") << 13 << 10;
    }
    void wholeSheetShowsInEveryMode()
    {
        QFETCH(QString, language);
        QFETCH(int, points);
        QFETCH(int, changedPoints);
        PanelUnderWindowManager panel;
        if (const QString missing = panel.start(language, points); !missing.isEmpty())
            QSKIP(qPrintable(missing));

        // As a person meets them: the panel opens on a time of day, the minutes are chosen, then a
        // time already past today, then the desktop's font changes under the open panel.
        const QList<std::pair<QString, QByteArray>> scenes{
            {QStringLiteral("until"), "layout"},
            {QStringLiteral("minutes"), "mode duration"},
            {QStringLiteral("until-again"), "mode until"},
            {QStringLiteral("tomorrow"), "until 7 55"},
            {QStringLiteral("font-%1pt").arg(changedPoints), "font " + QByteArray::number(changedPoints)},
            {QStringLiteral("font-%1pt-minutes").arg(changedPoints), "mode duration"},
        };
        for (const auto& [scene, command] : scenes) {
            std::optional<SheetLayout> layout = panel.ask(command);
            QVERIFY2(layout, command.constData());
            QSize shown;
            // The window manager answers the window's request in its own time.
            const bool whole = waitUntil(
                [&] {
                    layout = panel.ask("layout");
                    shown = panel.windowSize();
                    return layout && cutOff(*layout, shown).isEmpty();
                },
                kTimeoutMs);
            const QString name = QStringLiteral("wm-custom-duration-%1-%2pt-%3.png").arg(language).arg(points).arg(scene);
            QDir().mkpath(QmlHarness::artifactsFolder());
            QVERIFY(panel.screen().save(QDir(QmlHarness::artifactsFolder()).filePath(name)));
            QVERIFY2(whole, qPrintable(QStringLiteral("%1: %2 (see %3)").arg(scene, layout ? cutOff(*layout, shown) : QStringLiteral("no layout"), name)));
        }
    }
};

QUELVAR_TEST(RealWindowManagerPanelTest);
#include "RealWindowManagerPanelTest.moc"
