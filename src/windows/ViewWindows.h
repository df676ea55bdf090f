#pragma once

#include "foundation/NotificationCenter.h"
#include "ui/Windows.h"
#include "views/ViewEngine.h"

#include <memory>

namespace quelvar {

class CustomDurationPanel;
class OnboardingPopover;
class SettingsWindowController;
class WelcomeTourWindowController;

// The program's windows as Qt Quick views: the controllers of the settings window, the
// custom-duration panel and the welcome tour, which observe their requests from construction on,
// and the first-run hint, all on one engine made when the first view shows. Also hands the
// settings sidebar's bug-report request to the program. Main thread only.
class ViewWindows final : public Windows {
public:
    explicit ViewWindows(const WindowServices& services);
    ~ViewWindows() override;

    void showSettings(const QVariantMap& request = {}) override;
    void showCustomDurationPicker() override;
    bool showTourIfNeeded(const QString& version) override;
    void showTour() override;
    void setOnTourClose(std::function<void()> onClose) override;
    void showHint(const QRect& anchor, std::function<void()> onDismiss) override;
    void closeHint() override;
    bool isShowingAny() const override;

    SettingsWindowController& settings() const { return *m_settings; }
    CustomDurationPanel& customDurationPanel() const { return *m_customDuration; }
    WelcomeTourWindowController& tour() const { return *m_tour; }
    // The hint, from its first showing on; null before.
    OnboardingPopover* hint() const { return m_hint.get(); }
    const SharedViewEngine& views() const { return m_views; }

private:
    // Outlives every view.
    SharedViewEngine m_views;
    std::unique_ptr<SettingsWindowController> m_settings;
    std::unique_ptr<CustomDurationPanel> m_customDuration;
    std::unique_ptr<WelcomeTourWindowController> m_tour;
    std::function<void()> m_onHintDismiss;
    std::unique_ptr<OnboardingPopover> m_hint;
    NotificationObservation m_bugReportRequests;
};

} // namespace quelvar
