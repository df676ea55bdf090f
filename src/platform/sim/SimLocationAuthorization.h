#pragma once

#include "platform/LocationAuthorization.h"

namespace quelvar {

// Location authorisation that tests drive: any status number, a count of the requests, and the
// user's answer delivered through the change handler.
class SimLocationAuthorization final : public LocationAuthorization {
public:
    int authorizationStatus() const override { return m_status; }
    void requestWhenInUseAuthorization() override { ++m_requestCount; }
    void setAuthorizationChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    // Sets the status without telling anyone.
    void setStatus(int status) { m_status = status; }
    // The user answers: the status changes and the change handler is called.
    void answer(int status);

    int requestCount() const { return m_requestCount; }
    bool hasChangeHandler() const { return static_cast<bool>(m_handler); }

private:
    int m_status = kNotDetermined;
    int m_requestCount = 0;
    std::function<void()> m_handler;
};

} // namespace quelvar
