#include "platform/linux/QtSoundLibrary.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTest>

using namespace quelvar;

// The sounds the program ships, checked without playing them aloud.
class QtSoundLibraryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theThreeCuesAreShippedAndLoad()
    {
        const auto sounds = QtSoundLibrary::bundledSounds();
        QCOMPARE(sounds.keys(), (QStringList{QStringLiteral("Pop"), QStringLiteral("Sosumi"), QStringLiteral("Submarine")}));
        for (const QUrl& source : sounds) {
            QSoundEffect effect;
            effect.setSource(source);
            QVERIFY2(test::waitUntil([&] { return effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error; }),
                     qPrintable(source.toString()));
            QVERIFY2(effect.status() == QSoundEffect::Ready, qPrintable(source.toString()));
        }
    }

    // Sounds are loaded on their first play, not when the program starts and readies its cues:
    // loading starts the audio system and its threads.
    void soundsAreNamedWithoutLoading()
    {
        QtSoundLibrary library;
        QVERIFY(!library.sound(QStringLiteral("Glass")));
        const auto pip = library.sound(QStringLiteral("Pop"));
        QVERIFY(pip);
        pip->setVolume(0.5f);
        QVERIFY(library.findChildren<QSoundEffect*>().isEmpty());
    }

    void withoutAnAudioOutputNothingStarts()
    {
        if (!QMediaDevices::audioOutputs().isEmpty())
            QSKIP("this machine has an audio output, and the test plays nothing aloud");
        QtSoundLibrary library;
        const auto alarm = library.sound(QStringLiteral("Sosumi"));
        alarm->setLoops(true);
        QVERIFY(!alarm->play());
    }
};

QUELVAR_TEST(QtSoundLibraryTest);
#include "QtSoundLibraryTest.moc"
