#include "FakeXEmbedTray.h"
#include "platform/linux/LinuxTrayPresence.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using State = TrayPresence::State;

namespace {

const QString kWatcher = QString::fromLatin1(LinuxTrayPresence::kWatcher);
const QString kWatcherPath = QString::fromLatin1(LinuxTrayPresence::kWatcherPath);
constexpr int kTimeoutMs = 15000;

bool startWatcher(test::DBusMockBus& bus, const QVariant& hostRegistered)
{
    return bus.startTemplate(QStringLiteral(QUELVAR_STATUS_NOTIFIER_WATCHER_MOCK), kWatcher,
                             {{QStringLiteral("IsStatusNotifierHostRegistered"), hostRegistered}});
}

} // namespace

// Whether the desktop has a tray: a StatusNotifierWatcher mocked on a private bus, as a panel that
// comes, registers its host, loses it and goes; and an XEmbed tray on a virtual display.
class LinuxTrayPresenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheStatusNotifierWatcherAndItsHosts()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        LinuxTrayPresence trays(bus.connection(), nullptr);
        QSignalSpy changes(&trays, &TrayPresence::changed);
        QCOMPARE(trays.state(), State::unknown); // asked without waiting for the answer
        QVERIFY(test::waitUntil([&] { return trays.state() == State::absent; }, kTimeoutMs)); // no watcher

        // A panel already up with its host: the watcher's name is the news.
        QVERIFY(startWatcher(bus, true));
        QVERIFY(test::waitUntil([&] { return trays.state() == State::present; }, kTimeoutMs));
        bus.call(kWatcher, kWatcherPath, kWatcher, QStringLiteral("DropHosts"));
        QVERIFY(test::waitUntil([&] { return trays.state() == State::absent; }, kTimeoutMs));
        bus.call(kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierHost"), {QStringLiteral("org.kde.StatusNotifierHost-7")});
        QVERIFY(test::waitUntil([&] { return trays.state() == State::present; }, kTimeoutMs));
        bus.stopService(kWatcher);
        QVERIFY(test::waitUntil([&] { return trays.state() == State::absent; }, kTimeoutMs));

        // A watcher that comes before its host (the panel starting): no tray until the host registers.
        QVERIFY(startWatcher(bus, false));
        bus.call(kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierHost"), {QStringLiteral("org.kde.StatusNotifierHost-8")});
        QVERIFY(test::waitUntil([&] { return trays.state() == State::present; }, kTimeoutMs));
        QCOMPARE(changes.size(), 6);
    }

    // The watcher's signals are subscribed to at the first turn of the event loop; a host that
    // registers between the first reading and then is read once the subscription is made.
    void aHostRegisteredBeforeTheFirstTurnIsSeen()
    {
        test::DBusMockBus bus;
        QVERIFY(startWatcher(bus, false));
        LinuxTrayPresence trays(bus.connection(), nullptr);
        // Sent after the first reading on the same connection, so the watcher answers that first.
        bus.call(kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierHost"), {QStringLiteral("org.kde.StatusNotifierHost-9")});
        QVERIFY(!trays.isFollowing());
        QVERIFY(test::waitUntil([&] { return trays.state() == State::present; }, kTimeoutMs));
    }

    void aMalformedWatcherIsNoHost()
    {
        test::DBusMockBus bus;
        QVERIFY(startWatcher(bus, QStringLiteral("yes")));
        test::LogCapture log;
        LinuxTrayPresence trays(bus.connection(), nullptr);
        QVERIFY(test::waitUntil([&] { return trays.state() == State::absent; }, kTimeoutMs));
        QCOMPARE(log.texts(QStringLiteral("StatusItem")),
                 QStringList{QStringLiteral("The StatusNotifierWatcher's host-registered property is not a boolean (QString); no host is taken to be there")});
    }

    // Either kind of tray is a tray: here an XEmbed tray, without a session bus.
    void anXEmbedTrayIsATray()
    {
        test::XvfbDisplay display;
        QVERIFY2(display.isValid(), "Xvfb did not start");
        test::FakeXEmbedTray tray(display.name());
        xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
        auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
        XEmbedTrayColors reader(connection, 0);
        LinuxTrayPresence trays(QDBusConnection(QStringLiteral("no bus")), &reader);
        QCOMPARE(trays.state(), State::absent);

        tray.appear();
        QVERIFY(test::pumpUntil(connection, reader, [&] { return trays.state() == State::present; }));
        tray.vanish();
        QVERIFY(test::pumpUntil(connection, reader, [&] { return trays.state() == State::absent; }));
    }
};

QUELVAR_TEST(LinuxTrayPresenceTest);
#include "LinuxTrayPresenceTest.moc"
