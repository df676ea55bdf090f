#pragma once

#include "foundation/Date.h"
#include "models/Duration.h"

#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelvar {

class Clock;

// The custom-duration sheet's state and rules: a number of minutes, or a time of day until which
// the machine stays awake. It validates the entry and hands the chosen duration to its host; it
// starts nothing itself. Both entries survive a switch of mode. Nothing redraws it as the clock
// moves: the rollover hint is read when the time is picked, and Activate resolves the time anew.
class CustomDurationSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel that hosts the sheet")
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString customMinutes READ customMinutes WRITE setCustomMinutes NOTIFY changed)
    Q_PROPERTY(int targetHour READ targetHour WRITE setTargetHour NOTIFY changed)
    Q_PROPERTY(int targetMinute READ targetMinute WRITE setTargetMinute NOTIFY changed)
    Q_PROPERTY(bool isActivateDisabled READ isActivateDisabled NOTIFY changed)
    Q_PROPERTY(bool didRollOverToTomorrow READ didRollOverToTomorrow NOTIFY changed)
    Q_PROPERTY(QString rolloverText READ rolloverText NOTIFY changed)
    Q_PROPERTY(QString minutesUnit READ minutesUnit NOTIFY changed)
    Q_PROPERTY(QStringList minutesUnitForms READ minutesUnitForms CONSTANT)
    Q_PROPERTY(QString minutesBounds READ minutesBounds CONSTANT)
    Q_PROPERTY(bool minutesRefused READ minutesRefused NOTIFY changed)

public:
    // The two entry forms, by their raw values "duration" and "until".
    enum class Mode { duration, until };

    // Opens in `until` mode with "60" minutes and the time one hour from now.
    CustomDurationSheetModel(const Clock& clock, QTimeZone zone, QObject* parent = nullptr);

    void setOnActivate(std::function<void(const Duration&)> onActivate) { m_onActivate = std::move(onActivate); }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    QString mode() const;
    Mode modeValue() const { return m_mode; }
    void setMode(const QString& mode);
    const QString& customMinutes() const { return m_customMinutes; }
    void setCustomMinutes(const QString& text);
    int targetHour() const { return m_targetHour; }
    void setTargetHour(int hour);
    int targetMinute() const { return m_targetMinute; }
    void setTargetMinute(int minute);

    // The most minutes the field takes: a day, as far as the time of day reaches. A longer session
    // runs until it is stopped; a number typed by mistake (100000) does not start a session of
    // months.
    static constexpr int kLongestMinutes = 24 * 60;

    // The minutes text read strictly ("1.5" is ninety seconds; no spaces, no comma, no "inf"):
    // absent unless above zero and at most `kLongestMinutes`.
    static std::optional<double> parsedMinutes(const QString& text);
    // The picked time's next occurrence after now.
    Date resolvedTarget() const;
    bool didRollOverToTomorrow() const;
    // The hint under the picker while the picked time is tomorrow's, else empty.
    QString rolloverText() const;
    bool isActivateDisabled() const;
    // The word after the minutes field, in the form its number asks for ("1 minuta", "2 minuty",
    // "5 minut"); the plural while the entry does not read.
    QString minutesUnit() const;
    // Every form the word can take, so the view can keep room for the longest.
    static QStringList minutesUnitForms();
    // What the field takes, said under it.
    static QString minutesBounds();
    // Whether the minutes mode is chosen and its entry is refused (Activate is disabled for it).
    bool minutesRefused() const;

    // Hands the chosen duration to the host; does nothing while Activate is disabled.
    Q_INVOKABLE void activate();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    const Clock& m_clock;
    QTimeZone m_zone;
    Mode m_mode = Mode::until;
    QString m_customMinutes = QStringLiteral("60");
    int m_targetHour = 0;
    int m_targetMinute = 0;
    std::function<void(const Duration&)> m_onActivate;
    std::function<void()> m_onCancel;
};

} // namespace quelvar
