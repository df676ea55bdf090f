#pragma once

#include "foundation/Logger.h"
#include "services/AudioFeedbackServiceProtocol.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace quelvar {

class Sound;
class SoundLibrary;

// Plays the program's sound cues through the platform's sound library: a short sound when the
// lid closes during a session, a soft pip on each heartbeat, and the looping battery alarm. Main
// thread only; logs under "AudioFeedback".
class AudioFeedbackService final : public AudioFeedbackServiceProtocol {
public:
    static constexpr QLatin1StringView lidCloseSoundName{"Submarine"};
    static constexpr QLatin1StringView heartbeatSoundName{"Pop"};
    static constexpr QLatin1StringView alarmSoundName{"Sosumi"};

    explicit AudioFeedbackService(SoundLibrary& sounds);
    ~AudioFeedbackService() override;
    AudioFeedbackService(const AudioFeedbackService&) = delete;
    AudioFeedbackService& operator=(const AudioFeedbackService&) = delete;

    void playLidCloseSound(float volume) override;
    void playHeartbeatPip(float volume) override;
    bool startEmergencyAlarm(float volume) override;
    void stopEmergencyAlarm() override;

    bool isAlarmSounding() const { return m_alarmSound != nullptr; }

    // Into 0.0 … 1.0; a volume that is not a number is silence.
    static float clampedVolume(float volume);

private:
    // Plays a named sound once.
    void play(const QString& name, float volume);

    SoundLibrary& m_sounds;
    // The looping alarm while it sounds.
    std::unique_ptr<Sound> m_alarmSound;
    Logger m_log{QStringLiteral("AudioFeedback")};
};

} // namespace quelvar
