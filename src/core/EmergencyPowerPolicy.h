#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

namespace quelvar {

// What the battery emergency does about a low battery while other processes keep the machine
// awake, mildest first.
enum class EmergencyPowerAction {
    none,
    forceSleep,
    terminateBlockersThenSleep,
};

// The case name, as the emergency's log lines write the action.
QString caseName(EmergencyPowerAction action);

// One snapshot of the battery and of the user's emergency levels.
struct EmergencyPowerInput {
    bool hasBattery = false;
    bool isOnACPower = false;
    qint64 percentage = 0; // battery charge in whole percent
    bool hasBlockers = false; // some other process holds a sleep-preventing assertion
    qint64 forceSleepPercent = 0; // below this the machine is put to sleep; 0 switches the emergency off
    qint64 terminateBlockersPercent = 0; // below this the blockers are ended first; 0 means never
    bool inCooldown = false; // the last successful sleep request is recent

    bool operator==(const EmergencyPowerInput&) const = default;
};

// The emergency's decision core and the names it never terminates. Pure: no state, no clock, no
// side effects, callable from any thread.
class EmergencyPowerPolicy {
public:
    EmergencyPowerPolicy() = delete;

    // Nothing on mains power, without a battery, without blockers, during the cooldown or with the
    // emergency off; otherwise the level the battery is strictly below decides. At exactly a
    // level the answer is the milder one.
    static EmergencyPowerAction decide(const EmergencyPowerInput& input);

};

} // namespace quelvar
