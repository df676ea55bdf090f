#pragma once

#include "foundation/Logger.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <functional>

class QQmlEngine;

namespace quelvar {

// The first-run hint window under the status item, one at a time: showing it again closes the one
// shown before, whose button would otherwise act on the wrong window. It is a framed box with an
// arrow pointing at the item, cut to that shape. It closes when the user clicks elsewhere; its
// button calls `onDismiss`. Destroying the object closes the window. Main thread only.
class OnboardingPopover final : public QObject {
    Q_OBJECT

public:
    // `engine` must have been readied with ViewEngine::prepare and outlive the popover.
    OnboardingPopover(QQmlEngine& engine, std::function<void()> onDismiss, QObject* parent = nullptr);
    ~OnboardingPopover() override;

    // Shows the window below `anchor` (the status item on the screen), or in the top right corner
    // of the primary screen when `anchor` is empty, within the screen's free area as that changes.
    // False when the window could not be made.
    bool show(const QRect& anchor);
    void close();
    bool isVisible() const;
    QQuickWindow* window() const { return m_window.data(); }

    // The side of the box the arrow leaves from: the one facing the item.
    enum class ArrowEdge { none, top, bottom };
    struct Placement {
        QPoint origin;
        ArrowEdge arrow = ArrowEdge::none;
        // The arrow's tip, from the popover's left edge; it stays clear of the box's corners.
        int arrowX = 0;
        bool operator==(const Placement&) const = default;
    };

    // Where a popover of `size` goes: centred below `anchor` and kept inside `available`, above the
    // anchor when it does not fit below (a tray at the bottom of the screen), its arrow on the side
    // facing the anchor and pointing at the anchor's centre; without an anchor, in the top right
    // corner of `available`, with no arrow.
    static Placement placement(const QRect& anchor, const QSize& size, const QRect& available);
    // The popover's outline for a window of `size`: the rounded box and its arrow.
    static QRegion shape(const QSize& size, const Placement& placement);

    static constexpr int kArrowSize = 8;
    static constexpr int kCornerRadius = 8;

private Q_SLOTS:
    void handleDismiss();

private:
    // Moves the window to its place for its present size, its arrow towards the item.
    void place(QQuickWindow& window) const;

    QQmlEngine& m_engine;
    std::function<void()> m_onDismiss;
    QPointer<QQuickWindow> m_window;
    QRect m_anchor;
    QRect m_available;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
