#pragma once

#include "services/EmergencySleepServiceProtocol.h"

#include <QList>

#include <optional>

namespace quelvar::test {

// The sleep service as a scripted stand-in: nothing is put to sleep, every request and consent
// read is kept, and the answers are the test's. A request asks `authorize` (unattended ones) and
// reports through `ended` before it returns, as a send that returns in time does.
class FakeEmergencySleepService final : public EmergencySleepServiceProtocol {
public:
    struct Request {
        bool interactive = false;
        // What `authorize` answered; absent when it was not asked.
        std::optional<bool> authorized;
        bool operator==(const Request&) const = default;
    };

    // The consent status code every read answers (0: granted).
    qint32 consent = 0;
    // What a request that was let go out comes back with.
    std::optional<bool> outcome = true;
    bool requestInFlight = false;

    QList<bool> consentReads; // askUserIfNeeded of each read
    QList<Request> requests;

    qint32 consentStatus(bool askUserIfNeeded) override
    {
        consentReads.append(askUserIfNeeded);
        return consent;
    }
    std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() override { return std::nullopt; }
    std::optional<bool> sleepNow(bool interactive, std::function<bool()> authorize,
                                 std::function<void(std::optional<bool>)> ended) override
    {
        Request request{interactive, std::nullopt};
        std::optional<bool> result = outcome;
        if (authorize) {
            request.authorized = authorize();
            if (!*request.authorized)
                result = std::nullopt;
        }
        requests.append(request);
        if (ended)
            ended(result);
        return result;
    }
    bool runInteractiveSleep() override { return outcome.value_or(false); }
    std::optional<bool> runUnattendedSleep(std::function<bool()> authorize,
                                           std::function<void(std::optional<bool>)> ended) override
    {
        return sleepNow(false, std::move(authorize), std::move(ended));
    }
    void openAutomationSettings() override {}
    bool isSleepRequestInFlight() const override { return requestInFlight; }
    void setOnUnattendedSendStalled(std::function<void()>) override {}
};

} // namespace quelvar::test
