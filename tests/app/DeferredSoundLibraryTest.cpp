#include "app/DeferredSoundLibrary.h"
#include "platform/sim/SimSoundLibrary.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// The sound library's stand-in: made on the first sound, not at start-up, and silent without it.
class DeferredSoundLibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theLibraryIsMadeOnTheFirstSound()
    {
        int made = 0;
        SimSoundLibrary* library = nullptr;
        DeferredSoundLibrary sounds([&]() -> std::unique_ptr<SoundLibrary> {
            ++made;
            auto real = std::make_unique<SimSoundLibrary>();
            library = real.get();
            return real;
        });
        QCOMPARE(made, 0);
        QCOMPARE(sounds.made(), nullptr);

        const std::unique_ptr<Sound> pop = sounds.sound(QStringLiteral("Pop"));
        QVERIFY(pop && pop->play());
        QCOMPARE(made, 1);
        QCOMPARE(sounds.made(), library);
        // A name the library lacks stays unknown.
        QCOMPARE(sounds.sound(QStringLiteral("Nonexistent")), nullptr);
        QCOMPARE(made, 1);
    }

    // Without the library every sound is one that does not start, as without an audio output,
    // and it is not tried again.
    void withoutTheLibrarySoundsStaySilent()
    {
        int made = 0;
        DeferredSoundLibrary sounds([&made]() -> std::unique_ptr<SoundLibrary> {
            ++made;
            return nullptr;
        });
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::unique_ptr<Sound> alarm = sounds.sound(QStringLiteral("Sosumi"));
            QVERIFY(alarm);
            alarm->setVolume(1.0f);
            alarm->setLoops(true);
            QVERIFY(!alarm->play());
            alarm->stop();
        }
        QCOMPARE(made, 1);
    }
};

QUELVAR_TEST(DeferredSoundLibraryTest);
#include "DeferredSoundLibraryTest.moc"
