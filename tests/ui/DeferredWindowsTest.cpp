#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/VirtualScheduler.h"
#include "platform/sim/SimMemoryReclaim.h"
#include "support/TestRegistry.h"
#include "ui/DeferredWindows.h"

#include <QTest>

using namespace quelvar;

namespace {

// Windows that record what they were asked, in order ("settings {tab=battery}", "tour close").
class RecordingWindows final : public Windows {
public:
    QStringList calls;
    std::function<void()> onTourClose;
    std::function<void()> onDestroyed;

    ~RecordingWindows() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    void showSettings(const QVariantMap& request) override
    {
        calls.append(QStringLiteral("settings %1").arg(request.value(QStringLiteral("tab")).toString()).trimmed());
    }
    void showCustomDurationPicker() override { calls.append(QStringLiteral("custom duration")); }
    bool showTourIfNeeded(const QString& version) override
    {
        calls.append(QStringLiteral("tour if needed ") + version);
        return true;
    }
    void showTour() override { calls.append(QStringLiteral("tour")); }
    void setOnTourClose(std::function<void()> onClose) override { onTourClose = std::move(onClose); }
    void showHint(const QRect&, std::function<void()>) override { calls.append(QStringLiteral("hint")); }
    void closeHint() override { calls.append(QStringLiteral("close hint")); }
    bool isShowingAny() const override { return showing; }

    bool showing = true;
};

void post(const char* name, const QVariantMap& userInfo = {})
{
    NotificationCenter::shared().post(QString::fromLatin1(name), userInfo);
}

using Request = std::function<void(DeferredWindows&)>;

} // namespace

Q_DECLARE_METATYPE(Request)

// The windows' stand-in: nothing is made until a request needs a window, the first request is
// answered by what was made, later ones reach it directly, and without windows nothing happens.
class DeferredWindowsTest : public QObject {
    Q_OBJECT
private:
    int m_made = 0;
    RecordingWindows* m_windows = nullptr;
    bool m_tourDue = false;

    DeferredWindows::Maker maker(bool succeeds = true)
    {
        return [this, succeeds]() -> std::unique_ptr<Windows> {
            ++m_made;
            if (!succeeds)
                return nullptr;
            auto windows = std::make_unique<RecordingWindows>();
            m_windows = windows.get();
            return windows;
        };
    }
    DeferredWindows::TourDue tourDue()
    {
        return [this](const QString&) { return m_tourDue; };
    }

private Q_SLOTS:
    void init()
    {
        m_made = 0;
        m_windows = nullptr;
        m_tourDue = false;
    }

    void firstRequestMakesTheWindowsAndIsAnswered_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("answer");
        QTest::newRow("reopen") << Request([](DeferredWindows& w) { w.showSettings(); }) << QStringLiteral("settings");
        QTest::newRow("settings request, with its page")
            << Request([](DeferredWindows&) { post(WindowRequests::showSettings, {{QStringLiteral("tab"), QStringLiteral("battery")}}); })
            << QStringLiteral("settings battery");
        QTest::newRow("custom-duration request")
            << Request([](DeferredWindows&) { post(WindowRequests::showCustomDurationPicker); }) << QStringLiteral("custom duration");
        QTest::newRow("tour request") << Request([](DeferredWindows&) { post(WindowRequests::showWelcomeTour); })
                                      << QStringLiteral("tour");
        QTest::newRow("hint") << Request([](DeferredWindows& w) { w.showHint(QRect(), {}); }) << QStringLiteral("hint");
        QTest::newRow("due tour") << Request([this](DeferredWindows& w) {
            m_tourDue = true;
            QVERIFY(w.showTourIfNeeded(QStringLiteral("2.0")));
        }) << QStringLiteral("tour if needed 2.0");
    }
    // Made once, on the first request, which reaches them once; from then on the windows hear the
    // requests themselves, and the stand-in no longer answers them.
    void firstRequestMakesTheWindowsAndIsAnswered()
    {
        QFETCH(Request, request);
        QFETCH(QString, answer);
        DeferredWindows windows(maker(), tourDue());
        QCOMPARE(m_made, 0);

        request(windows);
        QCOMPARE(m_made, 1);
        QVERIFY(m_windows);
        QCOMPARE(windows.made(), m_windows);
        QCOMPARE(m_windows->calls, QStringList{answer});

        post(WindowRequests::showSettings);
        post(WindowRequests::showCustomDurationPicker);
        post(WindowRequests::showWelcomeTour);
        QCOMPARE(m_windows->calls, QStringList{answer});
        windows.showSettings();
        windows.closeHint();
        QCOMPARE(m_windows->calls, (QStringList{answer, QStringLiteral("settings"), QStringLiteral("close hint")}));
        QCOMPARE(m_made, 1);
    }

    // Whether a tour is due is asked without making anything; closing a hint that cannot be up
    // makes nothing either.
    void aTourNotDueAndAClosedHintMakeNothing()
    {
        DeferredWindows windows(maker(), tourDue());
        QVERIFY(!windows.showTourIfNeeded(QStringLiteral("2.0")));
        windows.closeHint();
        QCOMPARE(m_made, 0);
    }

    // The tour's close hand-over reaches the windows whether it was set before or after they were made.
    void tourCloseHandOverReachesTheWindows()
    {
        int closes = 0;
        DeferredWindows windows(maker(), tourDue());
        windows.setOnTourClose([&closes] { ++closes; });
        windows.showTour();
        QVERIFY(m_windows && m_windows->onTourClose);
        m_windows->onTourClose();
        QCOMPARE(closes, 1);

        windows.setOnTourClose([&closes] { closes += 10; });
        m_windows->onTourClose();
        QCOMPARE(closes, 11);
    }

    // Windows that cannot be made: the program goes on without them, and they are not tried again.
    void withoutWindowsRequestsDoNothing()
    {
        m_tourDue = true;
        DeferredWindows windows(maker(false), tourDue());
        post(WindowRequests::showSettings);
        QCOMPARE(m_made, 1);
        windows.showSettings();
        windows.showCustomDurationPicker();
        windows.showTour();
        windows.showHint(QRect(), {});
        windows.closeHint();
        QVERIFY(!windows.showTourIfNeeded(QStringLiteral("2.0")));
        post(WindowRequests::showWelcomeTour);
        QCOMPARE(m_made, 1);
        QCOMPARE(windows.made(), nullptr);
    }

    // Windows none of which has been open for a minute are let go, and made anew on the next
    // request, which reaches them; an open one keeps them however long it stays.
    void windowsClosedForAMinuteAreLetGo()
    {
        ManualClock clock;
        VirtualScheduler scheduler(clock);
        DeferredWindows windows(maker(), tourDue(), &scheduler);
        windows.showSettings();
        QCOMPARE(m_made, 1);
        scheduler.advance(3600.0);
        QCOMPARE(windows.made(), m_windows);

        m_windows->showing = false;
        scheduler.advance(DeferredWindows::kIdleCheckInterval);
        QVERIFY(windows.made());
        m_windows->showing = true;
        scheduler.advance(DeferredWindows::kIdleCheckInterval);
        m_windows->showing = false;
        scheduler.advance(DeferredWindows::kIdleCheckInterval);
        QVERIFY2(windows.made(), "closed for less than a minute");
        scheduler.advance(DeferredWindows::kIdleCheckInterval);
        QCOMPARE(windows.made(), nullptr);
        QVERIFY(!windows.isShowingAny());

        post(WindowRequests::showSettings, {{QStringLiteral("tab"), QStringLiteral("battery")}});
        QCOMPARE(m_made, 2);
        QCOMPARE(m_windows->calls, QStringList{QStringLiteral("settings battery")});
        scheduler.advance(3600.0);
        QCOMPARE(windows.made(), m_windows);
    }

    // The files mapped before the windows are first made are noted once; a little while after
    // each time the windows are let go, the memory that came with them is handed back, unless
    // they were made anew in the meantime.
    void lettingTheWindowsGoHandsTheirMemoryBack()
    {
        ManualClock clock;
        VirtualScheduler scheduler(clock);
        SimMemoryReclaim memory;
        QList<int> notesAtMaking;
        QList<int> reclaimsAtDestruction;
        DeferredWindows::Maker make = maker();
        DeferredWindows windows(
            [&]() {
                notesAtMaking.append(memory.notes());
                return make();
            },
            tourDue(), &scheduler, &memory);
        QCOMPARE(memory.notes(), 0);
        const auto letGo = [&] {
            m_windows->showing = false;
            m_windows->onDestroyed = [&] { reclaimsAtDestruction.append(memory.reclaims()); };
            scheduler.advance(DeferredWindows::kIdleCheckInterval * 2);
            QCOMPARE(windows.made(), nullptr);
        };

        windows.showSettings();
        letGo();
        scheduler.advance(DeferredWindows::kReclaimDelay);
        QCOMPARE(memory.reclaims(), 1);

        windows.showSettings();
        letGo();
        windows.showSettings();
        scheduler.advance(3600.0);
        QCOMPARE(memory.reclaims(), 1);

        QCOMPARE(notesAtMaking, (QList<int>{1, 1, 1}));
        QCOMPARE(reclaimsAtDestruction, (QList<int>{0, 1}));
    }

    // A stand-in that is gone no longer answers requests.
    void aStandInThatIsGoneHearsNothing()
    {
        {
            DeferredWindows windows(maker(), tourDue());
        }
        post(WindowRequests::showSettings);
        QCOMPARE(m_made, 0);
    }
};

QUELVAR_TEST(DeferredWindowsTest);
#include "DeferredWindowsTest.moc"
