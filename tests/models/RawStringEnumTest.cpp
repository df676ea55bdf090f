/*
 * Holds the enumerations that are stored as their case names to one set of rules: names in a fixed
 * order, exact spelling, and no numbers. Each enumeration is wrapped in a record of functions that
 * take and return case positions, so a single table can drive the same tests for types that have
 * nothing else in common. enumerations() pairs each record with its expected names, and the data
 * slots turn those pairs into rows. Two further tests work on the types directly, for errors
 * inside lists and for the strength order of assertion types.
 */
#include "models/ActivationReason.h"
#include "models/AppLanguage.h"
#include "models/AssertionType.h"
#include "models/MenuBarIconStyle.h"
#include "models/ThermalState.h"
#include "monitors/WiFiNetworkState.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>
#include <optional>

using namespace quelvar;

namespace {

// One enumeration stored as its case names, seen through case positions so that every such
// enumeration fits one table.
struct EnumUnderTest {
    // Serves both as the row name and as the type name expected in decoding errors.
    QString typeName;
    std::function<QStringList()> rawValues; // of every case, in case order
    std::function<QString(int)> rawValueAt; // of whatever value the position casts to
    // Gives the position of the case, or nothing when the text names none; it reports failure
    // without throwing, unlike decode.
    std::function<std::optional<int>(QStringView)> read;
    std::function<QByteArray(int)> encode;
    std::function<int(const QByteArray&)> decode; // throws DecodingError
};

// Turns the type E into plain functions over int. The lambdas capture nothing, since E is fixed
// when the template is instantiated, so the records can be copied freely into table cells.
// Positions are the enumerators' own values, so the tests built on this need cases numbered from 0
// without gaps.
template <RawStringEnum E>
EnumUnderTest enumUnderTest()
{
    // The members are initialised by position, so these entries must stay in the order in which
    // the struct declares its fields.
    return {
        QString::fromLatin1(RawStringEnumCases<E>::typeName),
        [] {
            QStringList names;
            for (const E value : allCases<E>())
                names.append(rawValue(value));
            return names;
        },
        [](int position) { return rawValue(static_cast<E>(position)); },
        [](QStringView text) -> std::optional<int> {
            const std::optional<E> value = fromRawValue<E>(text);
            return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
        },
        [](int position) { return Json::encode(static_cast<E>(position)); },
        [](const QByteArray& json) { return static_cast<int>(Json::decode<E>(json)); },
    };
}

// The icon style is read and listed through its own class, which the settings and the menu use.
EnumUnderTest menuBarIconStyleUnderTest()
{
    // Starts from the wrapper for the nested Value and replaces only listing and reading.
    // Encoding, decoding and the name at a position still go through the plain enumeration, so
    // both routes must agree on names and order.
    EnumUnderTest style = enumUnderTest<MenuBarIconStyle::Value>();
    style.rawValues = [] {
        QStringList names;
        for (const MenuBarIconStyle value : MenuBarIconStyle::allCases())
            names.append(value.rawValue());
        return names;
    };
    style.read = [](QStringView text) -> std::optional<int> {
        const std::optional<MenuBarIconStyle> value = MenuBarIconStyle::fromRawValue(text);
        return value ? std::optional<int>(value->value()) : std::nullopt;
    };
    return style;
}

// Every payload-free enumeration with its stored names, in case order.
QList<std::pair<EnumUnderTest, QStringList>> enumerations()
{
    // The names are written out, not taken from the code under test, so renaming, moving or adding
    // a case makes the comparison fail. That is wanted, because these names are what saved data
    // contains.
    return {
        {enumUnderTest<ActivationReason>(),
         {"manual", "timer", "profile", "externalDisplay", "mirroring", "trustedNetwork", "processRunning", "working",
          "agentRunning"}},
        {enumUnderTest<AssertionType>(), {"noIdleSleep", "noSystemSleep", "noDisplaySleep"}},
        {enumUnderTest<AppLanguage>(), {"system", "en", "cs"}},
        {enumUnderTest<ThermalState>(), {"nominal", "fair", "serious", "critical"}},
        {enumUnderTest<WiFiAuthorizationStatus>(), {"notDetermined", "denied", "authorized", "unsupported"}},
        {menuBarIconStyleUnderTest(),
         {"originalCup", "coffee", "mug", "laptop", "ring", "infinity", "terminal", "monogram", "thumb"}},
    };
}

// Makes a near miss such as "Manual" from "manual". The text must not be empty, since the first
// character is accessed without a check.
QString withFirstLetterCaseSwapped(const QString& text)
{
    QString swapped = text;
    swapped[0] = swapped[0].isUpper() ? swapped[0].toLower() : swapped[0].toUpper();
    return swapped;
}

} // namespace

// Needed for the table columns of this type. It must follow the struct and stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(EnumUnderTest)

class RawStringEnumTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void casesRoundTripInOrder_data()
    {
        QTest::addColumn<EnumUnderTest>("type");
        QTest::addColumn<QStringList>("names");
        for (const auto& [type, names] : enumerations())
            QTest::addRow("%s", qPrintable(type.typeName)) << type << names;
    }
    void casesRoundTripInOrder()
    {
        QFETCH(EnumUnderTest, type);
        QFETCH(QStringList, names);

        QCOMPARE(type.rawValues(), names);
        // For AssertionType, position 1 is noSystemSleep: reading the name gives 1, encoding 1
        // gives the name in quotes, and decoding that gives 1 again.
        for (int position = 0; position < names.size(); ++position) {
            const QString& name = names[position];
            QCOMPARE(type.read(name), std::optional<int>(position));
            const QByteArray json = type.encode(position);
            QCOMPARE(json, '"' + name.toLatin1() + '"');
            QCOMPARE(type.decode(json), position);
        }
        // A value past the last case (only a cast makes one) has no name.
        QCOMPARE(type.rawValueAt(int(names.size())), QString());
    }

    // Builds near misses from each type's own first and last names. AppLanguage gets "System", "
    // cs", "system ", "c" and "css", besides the empty and the unknown text.
    void readsNothingButExactNames_data()
    {
        QTest::addColumn<EnumUnderTest>("type");
        QTest::addColumn<QString>("text");
        for (const auto& [type, names] : enumerations()) {
            // Kept in a variable because the pointer below refers to its bytes, which must live
            // until the last addRow call of this pass.
            const QByteArray nameText = type.typeName.toLatin1();
            const char* name = nameText.constData();
            QTest::addRow("%s: empty", name) << type << QString();
            QTest::addRow("%s: other case", name) << type << withFirstLetterCaseSwapped(names.first());
            QTest::addRow("%s: leading space", name) << type << u' ' + names.last();
            QTest::addRow("%s: trailing space", name) << type << names.first() + u' ';
            QTest::addRow("%s: cut short", name) << type << names.last().chopped(1);
            QTest::addRow("%s: longer", name) << type << names.last() + u's';
            QTest::addRow("%s: unknown", name) << type << QStringLiteral("noSuchCase");
        }
        const EnumUnderTest language = enumUnderTest<AppLanguage>();
        // A region suffix must not be cut off to reach "cs", and "de" shows that a well-formed
        // language code is not enough by itself.
        QTest::newRow("AppLanguage: with region") << language << QStringLiteral("cs-CZ");
        QTest::newRow("AppLanguage: without a table") << language << QStringLiteral("de");
    }
    void readsNothingButExactNames()
    {
        QFETCH(EnumUnderTest, type);
        QFETCH(QString, text);

        // The same text goes through both ways of reading: here it gives an empty optional, below
        // it must throw.
        QCOMPARE(type.read(text), std::nullopt);
        try {
            // Serialised first, so the decoder receives a proper JSON string and the failure comes
            // from its content, not from bad syntax.
            type.decode(Json::serialize(text));
            QFAIL("decoded a text that names no case");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
            // The message ends with the rejected text unchanged, spaces included; for the empty
            // text nothing follows "value ".
            QCOMPARE(error.description(),
                     QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(type.typeName, text));
        }
    }

    // A case is never stored as its position.
    void refusesNumbers_data()
    {
        QTest::addColumn<EnumUnderTest>("type");
        for (const auto& [type, names] : enumerations())
            QTest::addRow("%s", qPrintable(type.typeName)) << type;
    }
    void refusesNumbers()
    {
        QFETCH(EnumUnderTest, type);
        try {
            // 0 is the position of the first case, so a decoder that cast numbers would accept it.
            // The refusal is a type mismatch, unlike the corrupted data reported for an unknown
            // name.
            type.decode("0");
            QFAIL("decoded a number");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::typeMismatch);
        }
    }

    void listsNameTheElementThatFails()
    {
        const QList<ActivationReason> reasons{ActivationReason::trustedNetwork, ActivationReason::manual};
        QCOMPARE(Json::encode(reasons), QByteArray(R"(["trustedNetwork","manual"])"));
        QCOMPARE(Json::decode<QList<ActivationReason>>(R"(["trustedNetwork","manual"])"), reasons);

        try {
            // The first element is valid and the second differs only in its capital N, so the path
            // must point at index 1, not at the list as a whole.
            Json::decode<QList<AssertionType>>(R"(["noIdleSleep","NoIdleSleep"])");
            QFAIL("decoded a wrongly spelled case");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
            QCOMPARE(error.codingPath(), QStringList({"Index 1"}));
            QCOMPARE(error.description(), QStringLiteral("Cannot initialize AssertionType from invalid String value NoIdleSleep"));
        }
    }

    // std::max relies on the type's less-than operator, and the order is noIdleSleep,
    // noSystemSleep, noDisplaySleep. The stronger type comes first in one call and second in the
    // other, so a comparison that gave the same answer for every pair would fail one of them.
    void assertionTypesAreOrderedByStrength()
    {
        QCOMPARE(std::max(AssertionType::noDisplaySleep, AssertionType::noSystemSleep), AssertionType::noDisplaySleep);
        QCOMPARE(std::max(AssertionType::noIdleSleep, AssertionType::noSystemSleep), AssertionType::noSystemSleep);
    }
};

QUELVAR_TEST(RawStringEnumTest);
#include "RawStringEnumTest.moc"
