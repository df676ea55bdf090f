/*
 * Each cue is looked up by name in the sound library, given a volume held to 0.0 … 1.0, started,
 * and logged with the outcome. One-time cues leave no state behind. The alarm is kept in
 * m_alarmSound, and that pointer alone decides whether a start has work to do and whether a stop
 * has something to stop.
 */
#include "services/AudioFeedbackService.h"

#include "platform/SoundLibrary.h"

#include <algorithm>
#include <cmath>

namespace quelvar {

AudioFeedbackService::AudioFeedbackService(SoundLibrary& sounds)
    : m_sounds(sounds)
{
}

AudioFeedbackService::~AudioFeedbackService() = default;

float AudioFeedbackService::clampedVolume(float volume)
{
    // NaN compares false with both bounds, so std::clamp would hand it back unchanged.
    if (std::isnan(volume))
        return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

void AudioFeedbackService::playLidCloseSound(float volume)
{
    play(QString(lidCloseSoundName), volume);
}

void AudioFeedbackService::playHeartbeatPip(float volume)
{
    play(QString(heartbeatSoundName), volume);
}

void AudioFeedbackService::play(const QString& name, float volume)
{
    const std::unique_ptr<Sound> sound = m_sounds.sound(name);
    if (!sound) {
        m_log.error("NSSound(named: %{public}s) returned nil", name);
        return;
    }
    const float clamped = clampedVolume(volume);
    sound->setVolume(clamped);
    const bool started = sound->play();
    m_log.info("AudioFeedback: %{public}s vol=%{public}f ok=%{bool,public}d", name, clamped, started);
    // Dropping the sound lets a one-time cue play to its end.
}

bool AudioFeedbackService::startEmergencyAlarm(float volume)
{
    // A repeated start leaves the sounding alarm at its first volume; the new one is ignored.
    if (m_alarmSound)
        return true;
    const QString name(alarmSoundName);
    std::unique_ptr<Sound> sound = m_sounds.sound(name);
    if (!sound) {
        m_log.error("NSSound(named: %{public}s) returned nil — no alarm", name);
        return false;
    }
    const float clamped = clampedVolume(volume);
    sound->setVolume(clamped);
    sound->setLoops(true);
    m_alarmSound = std::move(sound);
    const bool started = m_alarmSound->play();
    m_log.error("Emergency alarm: %{public}s vol=%{public}f ok=%{bool,public}d", name, clamped, started);
    // Dropping the sound keeps the pointer null after a failed start, so the next call tries
    // again.
    if (!started)
        m_alarmSound.reset();
    return started;
}

void AudioFeedbackService::stopEmergencyAlarm()
{
    if (!m_alarmSound)
        return;
    const std::unique_ptr<Sound> sound = std::move(m_alarmSound);
    sound->stop();
    m_log.info("Emergency alarm stopped");
}

} // namespace quelvar
