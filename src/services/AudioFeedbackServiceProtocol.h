#pragma once

namespace quelvar {

// The program's sound cues: the lid closing during a session, the heartbeat pip of an active
// session and the looping low-battery alarm. Main thread only.
class AudioFeedbackServiceProtocol {
public:
    virtual ~AudioFeedbackServiceProtocol() = default;

    virtual void playLidCloseSound(float volume) = 0;
    virtual void playHeartbeatPip(float volume) = 0;
    // True when the alarm sounds after the call (already sounding counts); false when it could
    // not start.
    virtual bool startEmergencyAlarm(float volume) = 0;
    virtual void stopEmergencyAlarm() = 0;
};

} // namespace quelvar
