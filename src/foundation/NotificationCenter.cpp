/*
 * Delivers named notifications synchronously to registered callbacks, on the main thread. post()
 * takes a snapshot of the matching observers and calls them in registration order, while shared
 * ownership and the `removed` flag let callbacks add or remove observers during delivery.
 * NotificationObservation ties one registration to an object's lifetime by calling
 * removeObserver() when it is reset, overwritten or destroyed. It keeps a plain pointer to the
 * center, which must therefore outlive it.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"
#include "foundation/MainThread.h"

#include <algorithm>
#include <vector>

namespace quelvar {

namespace {

const Logger& centerLogger()
{
    static const Logger logger(QStringLiteral("NotificationCenter"));
    return logger;
}

struct Observer {
    NotificationCenter::ObserverId id;
    QString name;
    std::function<void(const Notification&)> callback;
    // Set on removal, so a delivery already under way skips it.
    bool removed = false;
};
} // namespace

struct NotificationCenter::Private {
    // In registration order.
    std::vector<std::shared_ptr<Observer>> observers;
    // Incremented before use, so the first id is 1 and 0 can stand for "no registration" in
    // NotificationObservation.
    ObserverId lastId = 0;
};

NotificationCenter::NotificationCenter()
    : d(std::make_unique<Private>())
{
}

// Defaulted here because unique_ptr needs the complete Private type to delete it.
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, std::function<void(const Notification&)> observer)
{
    Q_ASSERT_X(MainThread::isCurrent(), "NotificationCenter", "observers are added on the main thread only");
    const ObserverId id = ++d->lastId;
    d->observers.push_back(std::make_shared<Observer>(Observer{id, name, std::move(observer)}));
    return id;
}

// An id that is unknown or already removed is ignored. The flag is set before the erase because a
// running post() may still hold the observer in its snapshot.
void NotificationCenter::removeObserver(ObserverId id)
{
    const auto found = std::find_if(d->observers.begin(), d->observers.end(), [id](const auto& observer) { return observer->id == id; });
    if (found == d->observers.end())
        return;
    (*found)->removed = true;
    d->observers.erase(found);
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Q_ASSERT_X(MainThread::isCurrent(), "NotificationCenter", "notifications are posted on the main thread only");
    // The observers of this moment: one added by an observer first hears the next post. Holding
    // them keeps an observer's callback alive while it removes itself.
    std::vector<std::shared_ptr<Observer>> recipients;
    for (const auto& observer : d->observers) {
        if (observer->name == name)
            recipients.push_back(observer);
    }
    const Notification notification{name, userInfo};
    for (const auto& observer : recipients) {
        // Checked just before each call, since an earlier recipient may have removed this one.
        if (observer->removed)
            continue;
        // One failing observer neither stops the others nor unwinds into the poster.
        runGuarded(
            centerLogger(),
            [&] { return QStringLiteral("Observer %1 of %2").arg(observer->id).arg(name); },
            [&] { observer->callback(notification); });
    }
}

NotificationObservation::NotificationObservation(NotificationCenter& center, NotificationCenter::ObserverId id)
    : m_center(&center)
    , m_id(id)
{
}

// The source is left empty, so its destructor does not remove the registration that now belongs to
// this object.
NotificationObservation::NotificationObservation(NotificationObservation&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept
{
    // Without this check, self-assignment would reset the object and lose its registration.
    // Otherwise the old registration is removed before the new one is taken over.
    if (this != &other) {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

NotificationObservation::~NotificationObservation()
{
    reset();
}

// Clearing both fields makes a second call do nothing, so an explicit reset followed by
// destruction removes the observer once.
void NotificationObservation::reset()
{
    if (m_center && m_id != 0)
        m_center->removeObserver(m_id);
    m_center = nullptr;
    m_id = 0;
}

} // namespace quelvar
