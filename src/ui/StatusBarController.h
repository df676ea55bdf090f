#pragma once

#include "monitors/BatteryMonitor.h"
#include "ui/StatusItemHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QQmlEngine;

namespace quelvar {

class AppState;
class OnboardingPopover;

// The program's status item: its icon for the state and the chosen style, a tooltip with the state,
// the time left and the battery's estimate, a click that toggles keeping awake, the menu on a
// right click or a Control-click, and the first-run hint under it. Follows the state object for as
// long as it lives. Main thread only.
class StatusBarController final : public QObject {
    Q_OBJECT
    // What the item would show beside its icon where a tray could: " 1h 30m · 🔋2h 15m", or empty.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY toolTipChanged)

public:
    // The battery as text, in front of the estimate.
    static constexpr const char* kBatteryGlyph = "\xF0\x9F\x94\x8B";
    static constexpr const char* kSeparator = " \xC2\xB7 ";

    struct TitleInputs {
        bool isActive = false;
        bool showRemainingTime = true;
        bool timerRunning = false;
        double remainingSeconds = 0;
        bool showBatteryEstimate = false;
        BatteryMonitor::State battery;
    };

    // Gives the engine that shows the first-run hint (readied with ViewEngine::prepare, outliving
    // the controller), or null. Asked only when the hint is first shown, so a program whose user
    // has seen the hint never builds an engine for it.
    using EngineProvider = std::function<QQmlEngine*()>;

    // `state` and `host` must outlive the controller. Without an engine the hint is not shown.
    StatusBarController(AppState& state, StatusItemHost& host, EngineProvider engine, QObject* parent = nullptr);
    ~StatusBarController() override;

    // The menu the item opens, set once; it is built anew whenever it is about to show.
    void setMenu(QMenu* menu);

    // Shows the first-run hint unless the user has dismissed it before; a hint already up is
    // closed first.
    void showOnboarding();
    // The hint's button: closes it and remembers that it was seen.
    void dismissOnboarding();
    // The hint, from its first showing on; null before.
    OnboardingPopover* onboardingPopover() const { return m_onboardingPopover.get(); }

    QString title() const { return m_title; }
    QString toolTip() const { return m_toolTip; }

    // Time left when a timed session shows it, then the battery's estimate on battery power, joined
    // by " · " and led by one space; empty when neither applies.
    static QString makeTitle(const TitleInputs& inputs);

Q_SIGNALS:
    void titleChanged();
    void toolTipChanged();

private:
    void updateIcon();
    void updateLabel();
    void handleClick(StatusItemClick click);

    AppState& m_state;
    StatusItemHost& m_host;
    EngineProvider m_engine;
    std::unique_ptr<OnboardingPopover> m_onboardingPopover;
    QString m_title;
    QString m_toolTip;
};

} // namespace quelvar
