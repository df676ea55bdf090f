#include "platform/linux/QtDetachedLauncher.h"
#include "services/BundleRenamer.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The relaunch helper for real: it outlives its starter, waits for a process to end, then starts
// the program given.
class QtDetachedLauncherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theRelaunchHelperStartsTheTargetOnlyAfterTheProcessEnded()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("started"));
        const QString target = folder.filePath(QStringLiteral("Quelvar.app"));
        // The target writes when it started, in nanoseconds since 1970.
        writeFile(target, QStringLiteral("#!/bin/sh\ndate +%s%N > '%1'\n").arg(marker).toUtf8());
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // Stands in for the program that quits.
        QProcess program;
        program.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(program.waitForStarted());

        QtDetachedLauncher launcher;
        QCOMPARE(BundleRenamer::launchRelaunchHelper(launcher, program.processId(), target), std::nullopt);

        // Whenever the helper gets to run, the target must not start before this moment.
        const qint64 endedAt = QDateTime::currentMSecsSinceEpoch() * 1000000;
        program.kill();
        QVERIFY(program.waitForFinished());
        QVERIFY(waitUntil([&] { return readFile(marker).endsWith('\n'); }, 30000));
        bool isNumber = false;
        const qint64 startedAt = readFile(marker).trimmed().toLongLong(&isNumber);
        QVERIFY(isNumber);
        QVERIFY2(startedAt >= endedAt, "the target started while the program still ran");
    }

    void reportsAProgramThatCannotStart()
    {
        QtDetachedLauncher launcher;
        const std::optional<QString> error = launcher.launchDetached(QStringLiteral("/nonexistent/program"), {});
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
    }
};

QUELVAR_TEST(QtDetachedLauncherTest);
#include "QtDetachedLauncherTest.moc"
