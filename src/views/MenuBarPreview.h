#pragma once

#include "views/StateObservation.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// The picture of the panel's status area that shows people where the program lives: the status
// icon in the chosen style, always in its active look (the picture shows the program at work,
// whatever the session does), and a clock read once, when the picture is made. Beside it, only what
// this machine's panel would show too: a battery where there is one, Wi-Fi while it is on Wi-Fi.
class MenuBarPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY iconSourceChanged)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY iconSourceChanged)
    Q_PROPERTY(QString clock READ clock CONSTANT)
    Q_PROPERTY(bool showsBattery READ showsBattery NOTIFY machineChanged)
    Q_PROPERTY(bool showsWiFi READ showsWiFi NOTIFY machineChanged)

public:
    explicit MenuBarPreview(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);
    const QColor& iconColor() const { return m_iconColor; }
    void setIconColor(const QColor& color);
    QString iconSource() const;
    const QString& clock() const { return m_clock; }
    bool showsBattery() const;
    bool showsWiFi() const;

    // The clock as a panel shows it: the abbreviated weekday and the time in the locale's short
    // form, so a 12-hour locale shows its day-period marker and a 24-hour one none.
    static QString clockText(const QDateTime& time, const QLocale& locale);

Q_SIGNALS:
    void stateChanged();
    void iconSourceChanged();
    void machineChanged();

private Q_SLOTS:
    void refresh()
    {
        Q_EMIT iconSourceChanged();
        Q_EMIT machineChanged();
    }

private:
    StateObservation m_state;
    QColor m_iconColor = Qt::white;
    QString m_clock;
};

} // namespace quelvar
