#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quelvar {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// In-process notifications by name ("com.mirtel.showSettings", "com.mirtel.languageChanged", …).
// Delivery is synchronous, to the observers of that name in the order they registered. An observer
// removed during a delivery is not called afterwards; one added during a delivery first hears the
// next post. What an observer throws is logged and the delivery goes on. Main thread only.
class NotificationCenter {
public:
    using ObserverId = quint64;

    NotificationCenter();
    ~NotificationCenter();

    static NotificationCenter& shared();

    ObserverId addObserver(const QString& name, std::function<void(const Notification&)> observer);
    void removeObserver(ObserverId id);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Removes its observer when destroyed, so an object's observation ends with the object.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(NotificationCenter& center, NotificationCenter::ObserverId id);
    NotificationObservation(NotificationObservation&& other) noexcept;
    NotificationObservation& operator=(NotificationObservation&& other) noexcept;
    ~NotificationObservation();
    void reset();

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::ObserverId m_id = 0;
};

} // namespace quelvar
