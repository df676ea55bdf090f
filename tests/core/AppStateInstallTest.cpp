/*
 * Follows an installation of DavivUzadadu from the request to its outcome. Asking for one marks it
 * as in progress and leaves a callback in the fake service's pending list; a test takes that
 * callback out and calls it with a result of its choice, so the outcome arrives at a known moment.
 * Where a reported success matters, the fake is first told whether the grant will be found in
 * place afterwards, because the state checks that before it believes the report.
 */
#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// Makes the enum known to Qt's meta-type system, through which test data columns store and fetch
// their values. The macro specialises a Qt template, so it stands at global scope.
Q_DECLARE_METATYPE(quelvar::DavivUzadaduInstallResult::Kind)

namespace {

// Only the two failures that carry a text use the message; the other kinds ignore it.
DavivUzadaduInstallResult makeResult(DavivUzadaduInstallResult::Kind kind, const QString& message)
{
    // There is no default label, so a compiler can warn about a kind without a case. The last case
    // leaves the switch for the return below it, which gives each path a value.
    switch (kind) {
    case DavivUzadaduInstallResult::Kind::validationFailed:
        return DavivUzadaduInstallResult::validationFailed(message);
    case DavivUzadaduInstallResult::Kind::installFailed:
        return DavivUzadaduInstallResult::installFailed(message);
    case DavivUzadaduInstallResult::Kind::success:
        return DavivUzadaduInstallResult::success();
    case DavivUzadaduInstallResult::Kind::userCancelled:
        return DavivUzadaduInstallResult::userCancelled();
    case DavivUzadaduInstallResult::Kind::bundleResourceMissing:
        break;
    }
    return DavivUzadaduInstallResult::bundleResourceMissing();
}

} // namespace

class AppStateInstallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, with cleanup() after it, so the switch does not
    // stay on for other tests. Texts come out as their keys, and no expectation depends on a
    // translation.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // The first callback is still pending when the second request comes. The request adds no
    // other, and there is no result before the callback is called.
    void aSecondClickWhileInstallingIsIgnored()
    {
        AppStateFixture f;
        f.build();
        f->installDavivUzadadu();
        f->installDavivUzadadu();
        QCOMPARE(f.davivUzadadu->pendingInstalls.size(), 1);
        QVERIFY(f->isDavivUzadaduInstallInProgress());
        QVERIFY(!f->lastDavivUzadaduInstallResult());
    }

    void outcomes_data()
    {
        using Kind = DavivUzadaduInstallResult::Kind;
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<LogLevel>("level");
        // An empty line means that no log text is checked for this row.
        QTest::newRow("success") << Kind::success << QString() << LogLevel::info;
        QTest::newRow("cancelled") << Kind::userCancelled << QStringLiteral("DavivUzadadu install cancelled by user") << LogLevel::info;
        QTest::newRow("validation failed") << Kind::validationFailed
                                           << QStringLiteral("DavivUzadadu install refused: the grant it was to write failed its check: bad line") << LogLevel::error;
        // The text after the last colon is the message given to makeResult(), so the row also
        // shows that it reaches the log.
        QTest::newRow("install failed") << Kind::installFailed << QStringLiteral("DavivUzadadu install failed: bad line")
                                        << LogLevel::error;
        QTest::newRow("resource missing") << Kind::bundleResourceMissing
                                          << QStringLiteral("DavivUzadadu bundle resource missing — packaging bug") << LogLevel::error;
    }
    // Only success tells the user and decides again, so a wanted sleep-disable flag is set now;
    // every outcome ends the installation and refreshes the views.
    void outcomes()
    {
        QFETCH(DavivUzadaduInstallResult::Kind, kind);
        QFETCH(QString, line);
        QFETCH(LogLevel, level);
        const bool success = kind == DavivUzadaduInstallResult::Kind::success;
        AppStateFixture f;
        f.build();
        // This setting together with a running session wants the sleep-disable flag. The service
        // is not installed yet, so nothing is sent, and a call seen later comes from the outcome.
        f->setKeepAwakeWithLidClosed(true);
        f->activateManualSession(Duration::indefinite(), false);
        // Has to be set before the outcome is delivered: a success without the grant in place
        // would be turned into a failure.
        f.davivUzadadu->installedAfterRefresh = success;
        f->installDavivUzadadu();
        // Created after the request, so the changes it records come from the outcome and not from
        // the click.
        QSignalSpy changed(&f.state(), &AppState::changed);
        LogCapture log;
        const DavivUzadaduInstallResult result = makeResult(kind, QStringLiteral("bad line"));
        // The callback leaves the list before it runs, so the list is empty again for the next
        // request.
        f.davivUzadadu->pendingInstalls.takeFirst()(result);
        f.settle();

        QVERIFY(!f->isDavivUzadaduInstallInProgress());
        QCOMPARE(f->lastDavivUzadaduInstallResult(), std::optional<DavivUzadaduInstallResult>(result));
        QVERIFY(!changed.isEmpty());
        if (!line.isEmpty())
            QVERIFY(log.contains(line, level));
        QCOMPARE(f.notificationIDs(), success ? QStringList{QStringLiteral("davivuzadadu-installed")} : QStringList{});
        using Calls = QList<FakeDavivUzadaduService::DisableSleepCall>;
        const Calls expectedCalls = success ? Calls{{true, false}} : Calls();
        QCOMPARE(f.davivUzadadu->disableSleepCalls, expectedCalls);

        // The next click may start another installation.
        f->installDavivUzadadu();
        // The one entry is the new installation's. Starting it also clears the result of the
        // previous one.
        QCOMPARE(f.davivUzadadu->pendingInstalls.size(), 1);
        QVERIFY(!f->lastDavivUzadaduInstallResult());
    }

    // An installer that reports success while the grant is not in place is recorded as a failure
    // rather than announced.
    void successWithoutTheGrantIsAFailure()
    {
        AppStateFixture f;
        f.build();
        // The service will still find no grant after the installer has reported success.
        f.davivUzadadu->installedAfterRefresh = false;
        f->installDavivUzadadu();
        LogCapture log;
        f.davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::success());
        f.settle();
        // The reported success is replaced by a failure, whose message shows as its key under
        // pseudo-localisation.
        QCOMPARE(f->lastDavivUzadaduInstallResult(),
                 std::optional<DavivUzadaduInstallResult>(DavivUzadaduInstallResult::installFailed(QStringLiteral("davivuzadadu.install_not_in_place"))));
        QVERIFY(log.contains(QStringLiteral("DavivUzadadu install reported success, but the grant is not in place"), LogLevel::error));
        QVERIFY(f.notificationIDs().isEmpty());
        QVERIFY(!f->isDavivUzadaduInstallInProgress());
    }

    void anOutcomeAfterTheStateObjectIsGoneIsDropped()
    {
        AppStateFixture f;
        f.build();
        f->installDavivUzadadu();
        // Replaces the state object while the first one's callback is still pending in the
        // service, which outlives it. Called late, the callback must neither touch the destroyed
        // object nor leave a result in the new one.
        f.build();
        f.davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::success());
        QVERIFY(!f->isDavivUzadaduInstallInProgress());
        QVERIFY(!f->lastDavivUzadaduInstallResult());
    }
};

QUELVAR_TEST(AppStateInstallTest);
#include "AppStateInstallTest.moc"
