#pragma once

#include "models/RawStringEnum.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quelvar {

// The groups in which the settings editor shows the session settings, one group at a time.
class ProfileSettingsSection {
public:
    // In the order of allCases(), which is also the order of the editor's section picker.
    enum Value : quint8 { session, battery, sound, reminders };

    constexpr ProfileSettingsSection(Value value) : m_value(value) {}

    static const QList<ProfileSettingsSection>& allCases();
    // Exact case: "session" is a section, "Session" is none.
    static std::optional<ProfileSettingsSection> fromRawValue(QStringView rawValue);
    // The groups the settings editor offers, in order. The battery and sound groups hold the
    // battery's settings and the lid's sound, which mean nothing on a machine without a battery:
    // there only the session and reminder groups are offered.
    static QList<ProfileSettingsSection> offered(bool hasBattery);

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // "profile.inheritance.tab.<raw value>".
    QString titleKey() const;
    QString title() const;

    bool operator==(const ProfileSettingsSection&) const = default;

private:
    Value m_value;
};

template <>
struct RawStringEnumCases<ProfileSettingsSection::Value> {
    static constexpr const char* typeName = "ProfileSettingsSection";
    static constexpr std::array names{"session", "battery", "sound", "reminders"};
};

} // namespace quelvar
