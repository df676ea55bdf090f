#pragma once

#include "foundation/NotificationCenter.h"
#include "models/MenuBarIconStyle.h"
#include "monitors/BatteryMonitor.h"
#include "ui/StatusItemHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFont;
class QMenu;

namespace quelvar {

class AppState;
class Windows;

// The program's status item: its icon for the state and the chosen style, a tooltip with the state,
// the time left and the battery's estimate, a click that toggles keeping awake, the menu on a
// right click or a Control-click, and the first-run hint under it. Follows the state object for as
// long as it lives. Main thread only.
//
// A timed session changes the time left every second, but the text shows the minutes begun: a
// second that cannot change the text costs a comparison, and the tray hears only
// of a tooltip or an icon that differs from the one it has.
class StatusBarController final : public QObject {
    Q_OBJECT
    // What the item would show beside its icon where a tray could: " 1h 30m · 🔋2h 15m" (the glyph
    // where the tooltip's font has it, else " 1h 30m · Battery 2h 15m"), or empty.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY toolTipChanged)

public:
    // The battery as text, in front of the estimate, where the tooltip's font can draw it.
    static constexpr const char* kBatteryGlyph = "\xF0\x9F\x94\x8B";
    static constexpr const char* kSeparator = " \xC2\xB7 ";

    struct TitleInputs {
        bool isActive = false;
        bool showRemainingTime = true;
        bool timerRunning = false;
        double remainingSeconds = 0;
        bool showBatteryEstimate = false;
        BatteryMonitor::State battery;
        // The glyph can be drawn; without it the estimate shows as text only.
        bool batteryGlyph = true;
    };

    // Whether the tooltip can draw every character of a text.
    using TextCheck = std::function<bool(const QString&)>;

    // `state`, `host` and `windows` (which show the first-run hint) must outlive the controller.
    // Without windows the hint is not shown.
    StatusBarController(AppState& state, StatusItemHost& host, Windows* windows, QObject* parent = nullptr);
    ~StatusBarController() override;

    // Replaces the look-up in the tooltip's font (tests); asked once, when an estimate first shows.
    void setTooltipTextCheck(TextCheck check);

    // The menu the item opens, set once; it is built anew whenever it is about to show.
    void setMenu(QMenu* menu);

    // Shows the first-run hint under the item unless the user has dismissed it before; a hint
    // already up is replaced. A user who has seen it never makes the windows for it.
    void showOnboarding();
    // The hint's button: closes it and remembers that it was seen.
    void dismissOnboarding();

    QString title() const { return m_title; }
    QString toolTip() const { return m_toolTip; }

    // Time left when a timed session shows it, then the battery's estimate on battery power (led by
    // the glyph, else by words), joined by " · " and led by one space; empty when neither applies.
    static QString makeTitle(const TitleInputs& inputs);
    // True when `font`, or a font the system falls back to from it, has every character of `text`.
    static bool fontCanDraw(const QFont& font, const QString& text);

Q_SIGNALS:
    void titleChanged();
    void toolTipChanged();

private:
    struct DrawnIcon {
        bool isActive = false;
        MenuBarIconStyle style;
        bool operator==(const DrawnIcon&) const = default;
    };

    void updateIcon();
    void updateLabel();
    void handleRemainingTimeChanged();
    bool batteryGlyphDrawable();
    void handleClick(StatusItemClick click);

    AppState& m_state;
    StatusItemHost& m_host;
    Windows* m_windows;
    TextCheck m_tooltipTextCheck;
    std::optional<DrawnIcon> m_drawnIcon;
    // The step of the time left that the title shows (TimerManager::countdownStep).
    qint64 m_shownCountdownStep = -1;
    std::optional<bool> m_batteryGlyphDrawable;
    QString m_title;
    QString m_toolTip;
    NotificationObservation m_languageChanges;
};

} // namespace quelvar
