#include "foundation/CharacterBoundaries.h"
#include "support/TestRegistry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quelvar;

namespace {

QString u16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QList<qsizetype> allBoundaries(const QString& text)
{
    CharacterBoundaries boundaries(text);
    QList<qsizetype> found;
    for (qsizetype position = boundaries.next(); position > 0; position = boundaries.next())
        found.append(position);
    return found;
}

// `count` pieces, each drawn from `pieces` by a generator seeded with `seed`.
QString drawn(const QList<QString>& pieces, int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces.at(generator.bounded(int(pieces.size())));
    return text;
}

} // namespace

class CharacterBoundariesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The places after each character, and the same characters in every text: a text cut at one
    // of them holds exactly the characters before it, and a cut anywhere goes back to the last.
    void charactersAreTheSameInEveryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("boundaries");
        using B = QList<qsizetype>;

        QTest::newRow("accented letters") << u16(u"e\u0301x") << B{2, 3};
        QTest::newRow("marks with no base") << u16(u"\u0301\u0301x") << B{2, 3};
        QTest::newRow("marks after a space") << u16(u" \u0301\u0301") << B{3};
        // Beside letters of Thai, Tibetan, Myanmar, Khmer and the Indic scripts, Qt's finder
        // splits what stands next to them unit by unit.
        QTest::newRow("marks after a space, then Thai") << u16(u" \u0301\u0301\u0E01") << B{3, 4};
        QTest::newRow("marks with no base, then Thai") << u16(u"\u0301\u0301\u0E01") << B{2, 3};
        QTest::newRow("marks after a break, then Thai") << u16(u"\n\u0301\u0301\u0E01") << B{1, 3, 4};
        QTest::newRow("marks after a space and SARA AM") << u16(u" \u0301\u0301\u0E33") << B{4};
        QTest::newRow("Thai, then marks after a space") << u16(u"\u0E01 \u0301\u0301") << B{1, 4};
        QTest::newRow("Thai letter with Latin marks") << u16(u"\u0E01\u0301\u0301") << B{3};
        QTest::newRow("Tibetan, then marks") << u16(u"\u0F56 \u0301") << B{1, 3};
        QTest::newRow("Myanmar, then marks") << u16(u"\u1019 \u0301") << B{1, 3};
        QTest::newRow("Devanagari, then marks") << u16(u"\u0915 \u0301") << B{1, 3};
        QTest::newRow("Malayalam, then marks") << u16(u"\u0D15 \u0301") << B{1, 3};
        QTest::newRow("Thai, then a thumb with a skin tone") << u16(u"\u0E01\U0001F44D\U0001F3FD") << B{1, 5};
        QTest::newRow("Thai, then a family") << u16(u"\u0E01\U0001F468\u200D\U0001F469") << B{1, 6};
        QTest::newRow("Thai, then two flags") << u16(u"\u0E01\U0001F1E8\U0001F1FF\U0001F1E8\U0001F1FF") << B{1, 5, 9};
        QTest::newRow("Thai, then a line end") << u16(u"\u0E01\r\n") << B{1, 3};
        QTest::newRow("Thai, then emoji") << u16(u"\u0E44\u0E17\u0E22\U0001F600\U0001F600") << B{1, 2, 3, 5, 7};
        // The scripts' own clusters stay whole.
        QTest::newRow("Thai with its vowel and tone") << u16(u"\u0E01\u0E31\u0E49\u0E02") << B{3, 4};
        QTest::newRow("Thai with two tone marks") << u16(u"\u0E01\u0E48\u0E48") << B{3};
        QTest::newRow("Khmer consonant with its subscript") << u16(u"\u1781\u17D2\u1798\u17C2\u179A") << B{4, 5};
        // Marks of those scripts join their neighbours as their grapheme-break property says, not
        // as their category suggests: some spacing marks of Myanmar stand alone, some vowel signs
        // extend what comes before, and the Malayalam dot reph joins what follows it.
        QTest::newRow("Myanmar sign after a Latin letter") << u16(u"x\u1069") << B{1, 2};
        QTest::newRow("Myanmar tall AA after a Latin letter") << u16(u"x\u102B") << B{1, 2};
        QTest::newRow("Myanmar visarga after a space") << u16(u" \u1038") << B{1, 2};
        QTest::newRow("Tamil AA between an emoji and a joiner") << u16(u"\U0001F468\u0BBE\u200D\U0001F469") << B{6};
        QTest::newRow("Sinhala AELA-PILLA between an emoji and a joiner") << u16(u"\U0001F468\u0DCF\u200D\U0001F469") << B{6};
        QTest::newRow("Malayalam dot reph before its consonant") << u16(u"\u0D4E\u0D15") << B{2};
    }

    // Texts far longer than what the finder looks at first: each place is the same whether it is
    // found walking from the start or cutting near it, however far the finder looked.
    void longTextsHaveTheSamePlacesWhereverTheyAreCut_data()
    {
        QTest::addColumn<QString>("text");
        const QList<QString> thai{u16(u"\u0E01"), u16(u"\u0E31\u0E49"), u16(u"\u0E33"), u16(u"\u0E40"), u16(u"\u0E48\u0E48")};
        QTest::newRow("unbroken Thai") << drawn(thai, 3000, 1);
        const QList<QString> mixed{u16(u"\u0E01"), u16(u"\u0E33"), u16(u"\u0915\u094D\u0937"), u16(u"\u0BBE"),
                                   u16(u"\u1019\u1069"), u16(u"\u1781\u17D2\u1798"), u16(u"e\u0301"), u16(u"\u0301"),
                                   u16(u" "), u16(u"\r\n"), u16(u"\U0001F468\u200D\U0001F469"), u16(u"\U0001F44D\U0001F3FD"),
                                   u16(u"\U0001F1E8\U0001F1FF"), u16(u"\U0001F1E8"), u16(u"\u0D4E"), u16(u"\u0F56")};
        QTest::newRow("Thai, Indic letters, marks and emoji") << drawn(mixed, 1500, 2);
        // Runs longer than the context the finder is given beyond a place.
        QTest::newRow("long runs of marks and flags")
            << u16(u"\u0E01") + QString(300, QChar(0x0301)) + u16(u"\u0E01 ") + QString(300, QChar(0x0E48))
                   + u16(u"\U0001F1E8").repeated(301) + u16(u"\u0E01").repeated(300);
    }
    void longTextsHaveTheSamePlacesWhereverTheyAreCut()
    {
        QFETCH(QString, text);
        const QList<qsizetype> walked = allBoundaries(text);
        QCOMPARE(walked.last(), text.size());
        qsizetype last = 0;
        auto boundary = walked.cbegin();
        for (qsizetype position = 0; position <= text.size(); position += 11) {
            for (; boundary != walked.cend() && *boundary <= position; ++boundary)
                last = *boundary;
            QCOMPARE(CharacterBoundaries(text).atOrBefore(position), last);
        }
    }

    void charactersAreTheSameInEveryText()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, boundaries);
        QCOMPARE(allBoundaries(text), boundaries);
        for (const qsizetype end : boundaries) {
            const QList<qsizetype> before = boundaries.mid(0, boundaries.indexOf(end) + 1);
            QCOMPARE(allBoundaries(text.left(end)), before);
        }
        CharacterBoundaries cuts(text);
        for (qsizetype position = 0; position <= text.size(); ++position) {
            qsizetype last = 0;
            for (const qsizetype boundary : boundaries)
                last = boundary <= position ? boundary : last;
            QCOMPARE(cuts.atOrBefore(position), last);
        }
    }
};

QUELVAR_TEST(CharacterBoundariesTest);
#include "CharacterBoundariesTest.moc"
