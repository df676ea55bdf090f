#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

#include <time.h>

namespace quelvar::test {

// Sets an environment variable for a scope (a null value unsets it) and puts the previous state
// back when the scope ends, passed or failed. TZ is re-read by the C library on both changes, so
// local-time conversions follow it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        apply(value.isNull() ? std::nullopt : std::optional<QByteArray>(value));
    }
    ~ScopedEnvironmentVariable() { apply(m_wasSet ? std::optional<QByteArray>(m_previous) : std::nullopt); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    void apply(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
        if (qstrcmp(m_name, "TZ") == 0)
            tzset();
    }

    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

} // namespace quelvar::test
