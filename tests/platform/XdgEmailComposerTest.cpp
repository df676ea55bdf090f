/*
 * Replaces xdg-email with small shell scripts and checks what XdgEmailComposer passes to them and
 * what it answers through its callback. The answer depends on how the script ends and on the
 * settle time: a failure gives false, and still running when that time is up gives true. A program
 * that does not exist is refused at once. As the scripts run as separate processes, the tests wait
 * for files they leave behind as well as for the callback.
 */
#include "platform/linux/XdgEmailComposer.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quelvar;
using namespace quelvar::test;

// The message as xdg-email receives it, through a stand-in that writes down its arguments.
class XdgEmailComposerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsTheMessageToXdgEmail()
    {
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("arguments"));
        const QString program = folder.filePath(QStringLiteral("xdg-email"));
        // Writes each argument followed by a bar, which shows where one ends and the next begins.
        // The record is written under another name and then moved, so once it exists it is
        // complete.
        writeFile(program, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n").arg(record).toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        XdgEmailComposer composer(program);
        const MailMessage message{QStringLiteral("support@quelvar.example"), QStringLiteral("Quelvar 1.4 (77): bug"),
                                  QStringLiteral("Line one\nline two"), {QStringLiteral("/run/user/1000/mirtel/BugReport/a b.txt")}};
        QVERIFY(composer.canCompose(message));
        std::optional<bool> taken;
        composer.compose(message, [&taken](bool answer) { taken = answer; });
        // The record comes from the script and the answer from the composer, in no fixed order, so
        // both are awaited.
        QVERIFY(waitUntil([&] { return QFile::exists(record) && taken; }, 20000));
        QCOMPARE(taken, true);
        // The line break in the body and the space in the file name stay inside one argument each,
        // and the recipient comes last, without an option.
        QCOMPARE(QString::fromUtf8(readFile(record)),
                 QStringLiteral("--utf8|--subject|Quelvar 1.4 (77): bug|--body|Line one\nline two|--attach|"
                                "/run/user/1000/mirtel/BugReport/a b.txt|support@quelvar.example|"));
    }

    // Without a recipient the mail program leaves the field for the user.
    void anEmptyRecipientIsLeftOut()
    {
        // The list ends after the body: an empty recipient must not become an empty last argument.
        QCOMPARE(XdgEmailComposer::arguments({QString(), QStringLiteral("s"), QStringLiteral("b"), {}}),
                 (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--body"), QStringLiteral("b")}));
    }

    // xdg-email's own answer: an error (a desktop without a mail program) is no mail program;
    // one that stays open past the settle time has started the mail program it waits for, and
    // should it fail after all, it answers again: the user is never left with nothing.
    void xdgEmailsAnswerDecides_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("settleMs");
        QTest::addColumn<QList<bool>>("answers");
        // With a settle time of 20 seconds, a prompt false can come only from the script's exit
        // status.
        QTest::newRow("no mail program") << QStringLiteral("echo 'no method available' >&2; touch ended; exit 3") << 20000 << QList<bool>{false};
        // The script runs for 2 seconds and the settle time is 200 ms, so true is given while it
        // still runs. Its later successful end adds nothing.
        QTest::newRow("mail program open") << QStringLiteral("sleep 2; touch ended") << 200 << QList<bool>{true};
        // True is given after 200 ms, then exit status 3 after about a second adds false.
        QTest::newRow("fails after the settle time") << QStringLiteral("sleep 1; touch ended; exit 3") << 200 << QList<bool>{true, false};
    }
    void xdgEmailsAnswerDecides()
    {
        QFETCH(QString, script);
        QFETCH(int, settleMs);
        QFETCH(QList<bool>, answers);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("xdg-email"));
        // Changes into the temporary folder first, so that "touch ended" leaves its mark where the
        // test looks for it.
        writeFile(program, QStringLiteral("#!/bin/sh\ncd '%1'\n%2\n").arg(folder.path(), script).toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        XdgEmailComposer composer(program, settleMs);
        QList<bool> given;
        composer.compose({QString(), QString(), QString(), {}}, [&given](bool value) { given.append(value); });
        QVERIFY(waitUntil([&] { return given.size() == answers.size(); }, 20000));
        QVERIFY(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("ended"))); }, 20000));
        // Its end is no further answer.
        QVERIFY(!waitUntil([&] { return given.size() > answers.size(); }, 1000));
        QCOMPARE(given, answers);
    }

    void withoutXdgEmailNothingIsComposed()
    {
        XdgEmailComposer composer(QStringLiteral("/nonexistent/xdg-email"));
        const MailMessage message{QStringLiteral("support@quelvar.example"), QString(), QString(), {}};
        QVERIFY(!composer.canCompose(message));
        std::optional<bool> taken;
        composer.compose(message, [&taken](bool answer) { taken = answer; });
        // Compared without waiting: when the program is missing, the callback has run before
        // compose returns.
        QCOMPARE(taken, false);
    }
};

QUELVAR_TEST(XdgEmailComposerTest);
#include "XdgEmailComposerTest.moc"
