/*
 * Checks how Brand::systemSettingsName turns a path into a name: the last path component loses its
 * final extension, and a result other than exactly Quelvar comes back wrapped in the legacy text.
 */
#include "core/Brand.h"
#include "foundation/LocalizedText.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class BrandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pseudo-localization shows a text as its key with the arguments in brackets, so the expected
    // values do not depend on a language. The switch is static, hence the reset after each row.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    void systemSettingsName_data()
    {
        QTest::addColumn<QString>("bundleURL");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed folder") << "/opt/Quelvar.app" << "Quelvar";
        QTest::newRow("program path") << "/usr/local/bin/Quelvar" << "Quelvar";
        QTest::newRow("trailing separator") << "/opt/Quelvar.app/" << "Quelvar";
        QTest::newRow("older file name") << "/opt/Mirtel.app" << "app.system_name.legacy(Mirtel)";
        QTest::newRow("only the last extension goes") << "/opt/Quelvar.beta.app" << "app.system_name.legacy(Quelvar.beta)";
        QTest::newRow("compared exactly") << "/usr/bin/quelvar" << "app.system_name.legacy(quelvar)";
    }

    void systemSettingsName()
    {
        QFETCH(QString, bundleURL);
        QFETCH(QString, expected);
        QCOMPARE(Brand::systemSettingsName(bundleURL), expected);
    }
};

QUELVAR_TEST(BrandTest);
#include "BrandTest.moc"
