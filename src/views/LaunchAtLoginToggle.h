#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelvar {

class LoginItemService;
class NotificationService;

// The launch-at-login switch of one settings window. The system's login-item registration is the
// truth: `isOn` is read from it when the window is built and changes only when a change succeeds,
// so a refused change leaves the switch where it was. A refusal is logged and announced once as the
// "login-blocked" notification (or, without permission to notify, as the menu's status line).
class LaunchAtLoginToggle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)

public:
    // How the switch reaches the login items: a reading, and a change that returns false after
    // calling `onFailure` with the state asked for and the error's description.
    using FailureHandler = std::function<void(bool requested, const QString& error)>;
    struct LoginItem {
        std::function<bool()> isEnabled;
        std::function<bool(bool enabled, const FailureHandler& onFailure)> setEnabled;
    };

    // The way to the login items through the program's service, which must outlive the switch;
    // none without a service.
    static LoginItem through(LoginItemService* service);

    // Reads the registration now. Without a way to the login items the switch reads off and every
    // change fails. A refusal is logged under `logCategory`, the window the switch belongs to.
    LaunchAtLoginToggle(LoginItem loginItem, NotificationService* notifications, QObject* parent = nullptr,
                        const QString& logCategory = QStringLiteral("Settings"));

    bool isOn() const { return m_isOn; }
    Q_INVOKABLE void request(bool on);
    // Reads the registration again, for a view that is built anew while its window stays open.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void isOnChanged();

private:
    void reportFailure(bool requested, const QString& error);

    LoginItem m_loginItem;
    QPointer<NotificationService> m_notifications;
    QString m_logCategory;
    bool m_isOn = false;
};

} // namespace quelvar
