#pragma once

#include "foundation/Logger.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>

#include <functional>

class QQmlEngine;


namespace quelvar {

// The first-run hint window under the status item, one at a time: showing it again closes the one
// shown before, whose button would otherwise act on the wrong window. It closes when the user clicks
// elsewhere; its button calls `onDismiss`. Destroying the object closes the window. Main thread only.
class OnboardingPopover final : public QObject {
    Q_OBJECT

public:
    // `engine` must have been readied with ViewEngine::prepare and outlive the popover.
    OnboardingPopover(QQmlEngine& engine, std::function<void()> onDismiss, QObject* parent = nullptr);
    ~OnboardingPopover() override;

    // Shows the window below `anchor` (the status item on the screen), or in the top right corner
    // of the primary screen when `anchor` is empty. False when the window could not be made.
    bool show(const QRect& anchor);
    void close();
    bool isVisible() const;
    QQuickWindow* window() const { return m_window.data(); }

    // Where a popover of `size` goes: centred below `anchor` and kept inside `available`, above the
    // anchor when it does not fit below (a tray at the bottom of the screen); without an anchor, in
    // the top right corner of `available`.
    static QPoint origin(const QRect& anchor, const QSize& size, const QRect& available);

private Q_SLOTS:
    void handleDismiss();

private:
    QQmlEngine& m_engine;
    std::function<void()> m_onDismiss;
    QPointer<QQuickWindow> m_window;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
