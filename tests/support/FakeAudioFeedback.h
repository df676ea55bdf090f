/*
 * Keeps each requested volume in call order and tracks whether the alarm would be sounding, with
 * the test deciding if an alarm may start.
 */
#pragma once

#include "services/AudioFeedbackServiceProtocol.h"

#include <QList>

namespace quelvar::test {

// Records the sound cues instead of playing them.
class FakeAudioFeedback final : public AudioFeedbackServiceProtocol {
public:
    QList<float> lidCloseVolumes;
    QList<float> pipVolumes;
    QList<float> alarmStarts;
    int alarmStops = 0;
    bool alarmCanStart = true;
    bool alarmSounding = false;

    void playLidCloseSound(float volume) override { lidCloseVolumes.append(volume); }
    void playHeartbeatPip(float volume) override { pipVolumes.append(volume); }
    bool startEmergencyAlarm(float volume) override
    {
        alarmStarts.append(volume);
        // A refused start is still recorded, but leaves alarmSounding as it was; stopping clears
        // it and counts even when nothing sounds.
        if (alarmCanStart)
            alarmSounding = true;
        return alarmCanStart;
    }
    void stopEmergencyAlarm() override
    {
        ++alarmStops;
        alarmSounding = false;
    }
};

} // namespace quelvar::test
