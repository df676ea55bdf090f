#include "platform/linux/XdgEmailComposer.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        writeFile(program, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n").arg(record).toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        XdgEmailComposer composer(program);
        const MailMessage message{QStringLiteral("support@quelvar.example"), QStringLiteral("Quelvar 1.4 (77): bug"),
                                  QStringLiteral("Line one\nline two"), {QStringLiteral("/run/user/1000/mirtel/BugReport/a b.txt")}};
        QVERIFY(composer.canCompose(message));
        QVERIFY(composer.compose(message));
        QVERIFY(waitUntil([&] { return QFile::exists(record); }));
        QCOMPARE(QString::fromUtf8(readFile(record)),
                 QStringLiteral("--utf8|--subject|Quelvar 1.4 (77): bug|--body|Line one\nline two|--attach|"
                                "/run/user/1000/mirtel/BugReport/a b.txt|support@quelvar.example|"));
    }

    void withoutXdgEmailNothingIsComposed()
    {
        XdgEmailComposer composer(QStringLiteral("/nonexistent/xdg-email"));
        const MailMessage message{QStringLiteral("support@quelvar.example"), QString(), QString(), {}};
        QVERIFY(!composer.canCompose(message));
        QVERIFY(!composer.compose(message));
    }
};

QUELVAR_TEST(XdgEmailComposerTest);
#include "XdgEmailComposerTest.moc"
