/*
 * Checks the short cues and the looping emergency alarm of AudioFeedbackService against a
 * simulated sound library that records what was played. The service brings the volume into the
 * range 0 to 1, starts the sound and logs the outcome, and the tests compare both the recorded
 * playbacks and the log lines. The alarm also has a state: starting it twice keeps one loop, and
 * stopping it or destroying the service ends that loop.
 */
#include "platform/sim/SimPlatform.h"
#include "services/AudioFeedbackService.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>

using namespace quelvar;

namespace {

const QString category = QStringLiteral("AudioFeedback");
using Playback = SimSoundLibrary::Playback;

} // namespace

class AudioFeedbackServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cuesPlayOnceAtTheClampedVolume_data()
    {
        QTest::addColumn<bool>("lid");
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("played");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("lid") << true << 0.5f << 0.5f << QStringLiteral("AudioFeedback: Submarine vol=0.500000 ok=true");
        QTest::newRow("too loud") << false << 1.7f << 1.0f << QStringLiteral("AudioFeedback: Pop vol=1.000000 ok=true");
        QTest::newRow("negative") << true << -0.2f << 0.0f << QStringLiteral("AudioFeedback: Submarine vol=0.000000 ok=true");
        // Comparisons with NaN are false, so a simple clamp could let it through. It has to come
        // out as silence, not as full volume.
        QTest::newRow("not a number") << false << std::numeric_limits<float>::quiet_NaN() << 0.0f
                                      << QStringLiteral("AudioFeedback: Pop vol=0.000000 ok=true");
    }
    void cuesPlayOnceAtTheClampedVolume()
    {
        QFETCH(bool, lid);
        QFETCH(float, volume);
        QFETCH(float, played);
        QFETCH(QString, logLine);
        SimPlatform sim;
        AudioFeedbackService audio(sim.sounds);
        test::LogCapture log;
        if (lid)
            audio.playLidCloseSound(volume);
        else
            audio.playHeartbeatPip(volume);
        // Exactly one playback, and the last field is false because a cue does not loop; the
        // alarm's playback below has true there.
        QCOMPARE(sim.sounds.playbacks(), (QList<Playback>{{lid ? QStringLiteral("Submarine") : QStringLiteral("Pop"), played, false}}));
        QCOMPARE(log.texts(category), QStringList{logLine});
    }

    void withoutTheSoundOrAnOutputNothingPlays()
    {
        SimPlatform sim;
        AudioFeedbackService audio(sim.sounds);
        test::LogCapture log;
        // The sounds are still known here but playing them fails, so the log lines end in
        // ok=false. A start that fails must not leave the alarm marked as sounding.
        sim.sounds.setPlaySucceeds(false);
        audio.playHeartbeatPip(0.3f);
        QVERIFY(!audio.startEmergencyAlarm(1.0f));
        QVERIFY(!audio.isAlarmSounding());

        // Now the names themselves are unknown. The lookup fails before any attempt to play, which
        // gives the other two messages.
        sim.sounds.setKnownNames({});
        audio.playLidCloseSound(0.3f);
        QVERIFY(!audio.startEmergencyAlarm(1.0f));
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("AudioFeedback: Pop vol=0.300000 ok=false"),
                                                   QStringLiteral("Emergency alarm: Sosumi vol=1.000000 ok=false"),
                                                   QStringLiteral("NSSound(named: Submarine) returned nil"),
                                                   QStringLiteral("NSSound(named: Sosumi) returned nil — no alarm")}));
        // A missed alarm is logged as an error, because it is the warning the user would have
        // relied on.
        QVERIFY(log.contains(QStringLiteral("Emergency alarm: Sosumi vol=1.000000 ok=false"), LogLevel::error));
        QVERIFY(sim.sounds.playbacks().isEmpty());
    }

    void theAlarmLoopsOnceUntilStopped()
    {
        SimPlatform sim;
        AudioFeedbackService audio(sim.sounds);
        test::LogCapture log;
        audio.stopEmergencyAlarm(); // silent: nothing to stop
        QVERIFY(audio.startEmergencyAlarm(0.8f));
        // The second start reports true, yet the loop keeps its volume of 0.8: no new playback and
        // no log line follow.
        QVERIFY(audio.startEmergencyAlarm(0.2f)); // already sounding: unchanged
        QCOMPARE(sim.sounds.playbacks(), (QList<Playback>{{QStringLiteral("Sosumi"), 0.8f, true}}));
        QCOMPARE(sim.sounds.loopsSounding(), 1);
        audio.stopEmergencyAlarm();
        // Stopping again changes nothing, so the log below holds a single line about stopping.
        audio.stopEmergencyAlarm();
        QCOMPARE(sim.sounds.loopsSounding(), 0);
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("Emergency alarm: Sosumi vol=0.800000 ok=true"),
                                                   QStringLiteral("Emergency alarm stopped")}));

        // It can sound again, and releasing the service silences it.
        {
            // The inner scope ends without a call to stop, so it is the service's destructor that
            // has to end the loop.
            AudioFeedbackService other(sim.sounds);
            QVERIFY(other.startEmergencyAlarm(1.0f));
            QCOMPARE(sim.sounds.loopsSounding(), 1);
        }
        QCOMPARE(sim.sounds.loopsSounding(), 0);
    }
};

QUELVAR_TEST(AudioFeedbackServiceTest);
#include "AudioFeedbackServiceTest.moc"
