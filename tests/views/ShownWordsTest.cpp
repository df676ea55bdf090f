#include "core/Localization.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// The texts a user reads name only what this desktop has: the tray icon sits in a panel and its
// texts show in a tooltip; there is no menu bar to look for.
class ShownWordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noTextNamesAMenuBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("forbidden");
        QTest::newRow("English") << QStringLiteral("en") << QStringList{QStringLiteral("menu bar"), QStringLiteral("menu-bar")};
        QTest::newRow("Czech") << QStringLiteral("cs")
                               << QStringList{QStringLiteral("panel nabídek"), QStringLiteral("panelu nabídek"),
                                              QStringLiteral("menu bar")};
    }
    void noTextNamesAMenuBar()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, forbidden);
        const std::optional<StringTable> table = Localization::lprojBundle(language);
        QVERIFY(table && !table->texts().isEmpty());
        QStringList offenders;
        for (auto text = table->texts().cbegin(); text != table->texts().cend(); ++text) {
            for (const QString& word : std::as_const(forbidden)) {
                if (text.value().contains(word, Qt::CaseInsensitive))
                    offenders.append(text.key() + QStringLiteral(" = ") + text.value());
            }
        }
        offenders.sort();
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

QUELVAR_TEST(ShownWordsTest);
#include "ShownWordsTest.moc"
