#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// The Czech menu names keeping the computer awake in one wording ("vzhůru") from the state line
// to the commands, not in two ("v bdělém stavu" beside "Udržet vzhůru").
class CzechMenuWordingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Localization::updateBundle(AppLanguage::en); }

    void oneWordingForAwake()
    {
        Localization::updateBundle(AppLanguage::cs);
        for (const char* key : {"menu.active", "menu.active_remaining", "menu.deactivate", "menu.sleep_for", "menu.keep_awake_until_quit"}) {
            const QString text = L(QString::fromLatin1(key));
            QVERIFY2(text.contains(QStringLiteral("vzhůru")) && !text.contains(QStringLiteral("bděl")), qPrintable(QLatin1String(key) + u' ' + text));
        }
    }
};

QUELVAR_TEST(CzechMenuWordingTest);
#include "CzechMenuWordingTest.moc"
