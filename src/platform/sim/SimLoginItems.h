#pragma once

#include "platform/LoginItems.h"

#include <QStringList>

namespace quelvar {

// A login item held in memory. A test scripts a refusal for either call; every call is recorded
// ("register", "unregister").
class SimLoginItems final : public LoginItems {
public:
    bool isRegistered() const override { return m_registered; }

    std::optional<QString> registerItem() override
    {
        m_calls.append(QStringLiteral("register"));
        if (m_registerError)
            return m_registerError;
        m_registered = true;
        return std::nullopt;
    }

    std::optional<QString> unregisterItem() override
    {
        m_calls.append(QStringLiteral("unregister"));
        if (m_unregisterError)
            return m_unregisterError;
        m_registered = false;
        return std::nullopt;
    }

    // As the user would switch it in the desktop's own settings.
    void setRegistered(bool registered) { m_registered = registered; }
    void setRegisterError(std::optional<QString> error) { m_registerError = std::move(error); }
    void setUnregisterError(std::optional<QString> error) { m_unregisterError = std::move(error); }
    const QStringList& calls() const { return m_calls; }

private:
    bool m_registered = false;
    std::optional<QString> m_registerError;
    std::optional<QString> m_unregisterError;
    QStringList m_calls;
};

} // namespace quelvar
