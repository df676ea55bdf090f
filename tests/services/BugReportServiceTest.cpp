/*
 * Drives one bug report from start to finish on a simulated platform and checks what the user
 * would end up with: the written file, the message, the notices and the folder shown. Each test
 * builds its own Run, scripts the simulated parts, calls report() and then reads what those parts
 * recorded. Run fixes the service's options on the first report, so settings that feed them have
 * to change before it. With pseudo-localization on, a text reads as its key with the arguments in
 * brackets, parted by bars, which lets the tests compare exact strings without depending on
 * translations.
 */
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/BugReportService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QUrlQuery>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// 2026-12-06 13:47:28 UTC, 14:47:28 in Prague.
const Date kNow = Date::fromQDateTime(QDateTime(QDate(2026, 12, 6), QTime(13, 47, 28), Qt::UTC));
const QString kAttachment = QStringLiteral("/run/user/501/mirtel/BugReport/bugreport.file_name.txt");
const QString kDesktopCopy = QStringLiteral("/home/user/Desktop/bugreport.file_name.txt");
const QString kPackagersAddress = QStringLiteral("support@example.org");

} // namespace

// One report on the simulated machine: the commands answer nothing, so their sections read
// unavailable; the mail program, the files and the desktop are scripted.
class BugReportServiceTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the service goes before the simulated platform
    // and the defaults it was built from. The callbacks in report() capture this, so a Run must
    // stay at its address once a report has been made.
    struct Run {
        SimPlatform sim{kNow};
        UserDefaults defaults;
        std::unique_ptr<BugReportService> service;
        QStringList notices;
        bool finished = false;
        QString supportAddress = kPackagersAddress;

        // Builds the service on the first call and reuses it later, so a second report runs
        // through the same instance and a changed supportAddress no longer reaches it. The check
        // at the end returns only from this method: when a report does not finish in time the test
        // is marked failed, but the caller goes on with its own checks.
        void report()
        {
            BugReportService::Options options;
            options.supportAddress = supportAddress;
            options.appVersion = QStringLiteral("1.4");
            options.appBuild = QStringLiteral("77");
            options.logFilePath = QStringLiteral("/state/quelvar.log");
            options.processLog = [] { return QStringList{QStringLiteral("this run")}; };
            if (!service) {
                service = std::make_unique<BugReportService>(sim.platform(), defaults, options);
                // Title and message go into one flat list, so notice n, counted from 0, has its
                // title at index 2n and its message at 2n + 1; value(1) is the message of the
                // first.
                service->setNotice([this](const QString& title, const QString& message) { notices << title << message; });
                connect(service.get(), &BugReportService::finished, service.get(), [this] { finished = true; });
            }
            // Cleared before the call, so a second report cannot pass on the first one's signal,
            // and a signal sent during the call itself still counts.
            finished = false;
            service->report({{QStringLiteral("isActive"), QStringLiteral("yes")}});
            QVERIFY(waitUntil([this] { return finished; }, 10000));
        }

        // Reads one query item of the first URL opened, with its percent escapes decoded, so %26
        // comes back as &. When no URL was opened, value(0) gives an empty URL and the result is
        // an empty string.
        QString mailtoValue(const QString& item) const
        {
            return QUrlQuery(sim.urlOpener.opened().value(0)).queryItemValue(item, QUrl::FullyDecoded);
        }
    };

    // A zone one hour ahead of UTC in December: a report stamped in local time would read 14:47:28
    // and miss the 13:47:28Z the header check expects.
    ScopedEnvironmentVariable m_prague{"TZ", "Europe/Prague"};

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a test that switches the
    // setting off does so for itself alone.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // One name per language: a report replaces the last one, in the private folder and on the
    // desktop, and the name reads in the user's language.
    void namesTheFileInTheUsersLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << AppLanguage::en << QStringLiteral("quelvar-diagnostics.txt");
        QTest::newRow("Czech") << AppLanguage::cs << QStringLiteral("quelvar-diagnostika.txt");
    }
    void namesTheFileInTheUsersLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, name);
        // The real translations are under test here, so the setting made by init() is undone
        // first.
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(language);
        Run run;
        run.sim.mailComposer.setAvailable(false);
        // The second report has to overwrite both files of the first: two paths remain, not four,
        // while the desktop copy is shown twice.
        run.report();
        run.report();
        // Put back before the comparisons, because a failing QCOMPARE returns at once and the
        // Czech bundle would then stay in place for later tests.
        Localization::updateBundle(AppLanguage::en);
        QCOMPARE(run.sim.reportFiles.files().keys(),
                 (QStringList{QStringLiteral("/home/user/Desktop/") + name, QStringLiteral("/run/user/501/mirtel/BugReport/") + name}));
        QCOMPARE(run.sim.fileReveal.revealed(), (QStringList(2, QStringLiteral("/home/user/Desktop/") + name)));
    }

    // The recipient is the address the build names; a build that names none (as this one)
    // leaves it for the user to fill in, never an address that cannot receive mail.
    void mailsTheReportAsAnAttachment_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("the packager's address") << kPackagersAddress;
        QTest::newRow("none: the user fills it in") << BugReportService::buildSupportAddress();
    }
    void mailsTheReportAsAnAttachment()
    {
        QFETCH(QString, address);
        QCOMPARE(BugReportService::buildSupportAddress(), QString());
        QCOMPARE(BugReportService::Options().supportAddress, QString());
        Run run;
        run.supportAddress = address;
        run.defaults.setString(QStringLiteral("language"), QStringLiteral("cs"));
        run.report();
        const QByteArray report = run.sim.reportFiles.files().value(kAttachment);
        QVERIFY(report.startsWith("Mirtel diagnostics — 2026-12-06T13:47:28Z\n"));
        QVERIFY(report.contains("\nmacOS: Version 14.5 (Build 23F79)\nMac model: Mac15,3\n"));
        QVERIFY(report.contains("\n== Settings (com.mirtel.app) ==\nlanguage = cs\n"));
        QVERIFY(report.contains("\n== Live state ==\nisActive: yes\n"));
        QVERIFY(report.contains("\n== Mirtel log (subsystem com.mirtel, 24 h) ==\n(the log store is unreadable — this launch only)\nthis run\n"));

        QCOMPARE(run.sim.mailComposer.composed().size(), 1);
        const MailMessage message = run.sim.mailComposer.composed().first();
        QCOMPARE(message.recipient, address);
        QCOMPARE(message.subject, QStringLiteral("bugreport.subject(1.4|77)"));
        QCOMPARE(message.body, QStringLiteral("bugreport.body\n\n---\nQuelvar 1.4 (77)\nmacOS: Version 14.5 (Build 23F79)\nMac model: Mac15,3\n"));
        QCOMPARE(message.attachments, QStringList{kAttachment});
        // A message the mail program took leaves no trace elsewhere: no notice, no mailto: URL and
        // no folder shown.
        QVERIFY(run.notices.isEmpty());
        QVERIFY(run.sim.urlOpener.opened().isEmpty());
        QVERIFY(run.sim.fileReveal.revealed().isEmpty());
    }

    // Without a mail program (none to ask, or none behind the way to ask) the report goes to the
    // desktop, is shown there, a notice says where it is, and the mailto: message says how to
    // attach it.
    void withoutAMailProgramCopiesToTheDesktop_data()
    {
        QTest::addColumn<bool>("canCompose");
        QTest::newRow("no way to compose") << false;
        QTest::newRow("no mail program behind it") << true;
    }
    void withoutAMailProgramCopiesToTheDesktop()
    {
        QFETCH(bool, canCompose);
        Run run;
        run.sim.mailComposer.setAvailable(canCompose);
        // Matters only in the second row: there the program is asked once and declines, while in
        // the first nothing is asked, hence the 1 and 0 expected below.
        run.sim.mailComposer.setTakes(false);
        run.report();
        QCOMPARE(run.sim.mailComposer.composed().size(), canCompose ? 1 : 0);
        QCOMPARE(run.sim.reportFiles.files().value(kDesktopCopy), run.sim.reportFiles.files().value(kAttachment));
        QCOMPARE(run.sim.fileReveal.revealed(), QStringList{kDesktopCopy});
        QCOMPARE(run.notices, (QStringList{QStringLiteral("bugreport.no_mail.title"),
                                           QStringLiteral("bugreport.no_mail.message(%1|%2)").arg(kDesktopCopy, kPackagersAddress)}));
        const QUrl url = run.sim.urlOpener.opened().value(0);
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), kPackagersAddress);
        QCOMPARE(run.mailtoValue(QStringLiteral("subject")), QStringLiteral("bugreport.subject(1.4|77)"));
        // The hint on attaching the file comes first, with the full path of the copy, then a blank
        // line and the same body the mail program would get.
        QCOMPARE(run.mailtoValue(QStringLiteral("body")),
                 QStringLiteral("bugreport.attach_manually(/home/user/Desktop/bugreport.file_name.txt)\n\nbugreport.body\n\n---\n"
                                "Quelvar 1.4 (77)\nmacOS: Version 14.5 (Build 23F79)\nMac model: Mac15,3\n"));
    }

    // The copy goes to the first lasting folder that takes it; only when none does is the user
    // shown the file where it is, in the folder emptied at logout.
    void theCopyGoesToTheFirstFolderThatLasts()
    {
        Run run;
        run.supportAddress.clear();
        run.sim.mailComposer.setAvailable(false);
        run.sim.reportFiles.setLastingFolders({QStringLiteral("/home/user/Plocha"), QStringLiteral("/home/user/Dokumenty")});
        // Only the first folder refuses, so the copy moves on to the second; the refusal is still
        // logged as an error.
        run.sim.reportFiles.setCopyError(QStringLiteral("/home/user/Plocha"), QStringLiteral("Read-only file system"));
        LogCapture log;
        run.report();
        const QString copy = QStringLiteral("/home/user/Dokumenty/bugreport.file_name.txt");
        QCOMPARE(run.sim.reportFiles.files().value(copy), run.sim.reportFiles.files().value(kAttachment));
        QCOMPARE(run.sim.fileReveal.revealed(), QStringList{copy});
        QCOMPARE(run.notices.value(1), QStringLiteral("bugreport.no_mail.message_without_address(%1)").arg(copy));
        QVERIFY(log.contains(QStringLiteral("could not copy the diagnostics file to /home/user/Plocha: Read-only file system"), LogLevel::error));
        // No recipient: the user fills it in.
        QCOMPARE(run.sim.urlOpener.opened().value(0).toString(QUrl::FullyEncoded).left(9), QStringLiteral("mailto:?s"));
    }

    void withNoFolderThatLastsTheNoticeNamesWhereTheFileIs_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("every copy fails") << QStringList{QStringLiteral("/home/user")}
                                          << QStringLiteral("could not copy the diagnostics file to /home/user: Permission denied");
        // With an empty list there is no folder to try, and the log gives the place where the file
        // stays instead.
        QTest::newRow("no folder at all") << QStringList()
                                          << QStringLiteral("no desktop, documents or home folder to copy the diagnostics file to — it stays at ") + kAttachment;
    }
    void withNoFolderThatLastsTheNoticeNamesWhereTheFileIs()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, logLine);
        Run run;
        run.sim.mailComposer.setAvailable(false);
        run.sim.reportFiles.setLastingFolders(folders);
        run.sim.reportFiles.setCopyError(QStringLiteral("Permission denied"));
        LogCapture log;
        run.report();
        QCOMPARE(run.sim.fileReveal.revealed(), QStringList{kAttachment});
        // The hint names just the file, not its path, and uses a different key from the one for a
        // desktop copy.
        QVERIFY(run.mailtoValue(QStringLiteral("body")).startsWith(
            QStringLiteral("bugreport.attach_manually_finder(bugreport.file_name.txt)\n\nbugreport.body")));
        QCOMPARE(run.notices.value(1), QStringLiteral("bugreport.no_mail.message(%1|%2)").arg(kAttachment, kPackagersAddress));
        QVERIFY(log.contains(logLine, LogLevel::error));
    }

    // A mail program that seemed to take the message and then failed leaves the user what a
    // desktop without one does: the copy, the notice, the mailto: message.
    void aMailProgramThatFailsLateStillLeavesTheUserTheFile()
    {
        Run run;
        run.report();
        QVERIFY(run.notices.isEmpty());
        // report() is not called again, so the flag is cleared by hand. The check after the
        // failure does not wait, so the fallback has to finish within failAfterTaking().
        run.finished = false;
        run.sim.mailComposer.failAfterTaking();
        QVERIFY(run.finished);
        QCOMPARE(run.sim.fileReveal.revealed(), QStringList{kDesktopCopy});
        QCOMPARE(run.notices, (QStringList{QStringLiteral("bugreport.no_mail.title"),
                                           QStringLiteral("bugreport.no_mail.message(%1|%2)").arg(kDesktopCopy, kPackagersAddress)}));
        QCOMPARE(run.sim.urlOpener.opened().size(), 1);
    }

    // The user is warned and the message goes without the file, by mail or by mailto:.
    void aReportThatCannotBeWrittenIsSentWithoutIt_data()
    {
        QTest::addColumn<bool>("mailProgram");
        QTest::newRow("mail program") << true;
        QTest::newRow("mailto") << false;
    }
    void aReportThatCannotBeWrittenIsSentWithoutIt()
    {
        QFETCH(bool, mailProgram);
        Run run;
        run.sim.mailComposer.setAvailable(mailProgram);
        run.sim.reportFiles.setWriteError(QStringLiteral("No space left on device"));
        LogCapture log;
        run.report();
        QVERIFY(log.contains(QStringLiteral("could not write the diagnostics file: No space left on device"), LogLevel::error));
        // The whole list is compared: the failed attachment is the one thing the user is told,
        // even in the mailto row, where a written file would have brought the no-mail notice.
        QCOMPARE(run.notices, (QStringList{QStringLiteral("bugreport.attachment_failed.title"), QStringLiteral("bugreport.attachment_failed.message")}));
        QVERIFY(run.sim.fileReveal.revealed().isEmpty());
        if (mailProgram) {
            QCOMPARE(run.sim.mailComposer.composed().value(0).attachments, QStringList());
        } else {
            QVERIFY(run.mailtoValue(QStringLiteral("body")).startsWith(QStringLiteral("bugreport.body\n\n---\n")));
        }
    }

    // Texts that hold the query's own delimiters still arrive whole.
    void theMailtoTextsSurviveTheirDelimiters()
    {
        Run run;
        run.sim.mailComposer.setAvailable(false);
        // Left unescaped, & would end the item, # would start the fragment, and % would be taken
        // for an escape. The endsWith() check shows that nothing after these characters was lost.
        run.sim.machineDescription.setHardwareModel(QStringLiteral("A&B=C #1 + 50%"));
        run.report();
        QVERIFY(run.mailtoValue(QStringLiteral("body")).endsWith(QStringLiteral("\nMac model: A&B=C #1 + 50%\n")));
    }
};

QUELVAR_TEST(BugReportServiceTest);
#include "BugReportServiceTest.moc"
