#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <exception>

namespace quelvar {

// The power manager refused to keep the machine awake or to hold off the screen saver. Carries
// the power manager's return code, which the localised description shows to the user.
class SleepPreventionError final : public std::exception {
public:
    enum class Kind { assertionCreationFailed, screenSaverPreventionFailed };

    SleepPreventionError(Kind kind, qint32 code);

    static SleepPreventionError assertionCreationFailed(qint32 code) { return {Kind::assertionCreationFailed, code}; }
    static SleepPreventionError screenSaverPreventionFailed(qint32 code)
    {
        return {Kind::screenSaverPreventionFailed, code};
    }

    Kind kind() const { return m_kind; }
    qint32 code() const { return m_code; }

    // The text shown to the user, in the selected language.
    QString description() const;
    // The case and the code, not localised, for logs and crash reports.
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const SleepPreventionError& other) const
    {
        return m_kind == other.m_kind && m_code == other.m_code;
    }

private:
    Kind m_kind;
    qint32 m_code;
    QByteArray m_what;
};

} // namespace quelvar
