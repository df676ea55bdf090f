/*
 * Loads the hint window from QML, places it by plain rectangle arithmetic and tracks it through a
 * guarded pointer, which turns null if the window is destroyed elsewhere. The window's dismiss
 * signal is only passed on to the callback; nothing here closes the window in response.
 */
#include "ui/OnboardingPopover.h"

#include "views/ViewEngine.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace quelvar {

namespace {

// Space between the item or the screen's edge and the popover.
constexpr int kGap = 6;

} // namespace

OnboardingPopover::OnboardingPopover(QQmlEngine& engine, std::function<void()> onDismiss, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_onDismiss(std::move(onDismiss))
{
}

OnboardingPopover::~OnboardingPopover()
{
    close();
}

bool OnboardingPopover::show(const QRect& anchor)
{
    close();
    QQuickWindow* const window = ViewEngine::createWindow(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/OnboardingPopover.qml")),
                                                          {}, m_log, QStringLiteral("the first-run hint"));
    if (!window)
        return false;
    // The signal is declared in QML, so it has no C++ member pointer and is connected by name.
    connect(window, SIGNAL(dismissRequested()), this, SLOT(handleDismiss()));

    const QScreen* const screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    window->setPosition(origin(anchor, window->size(), available));
    window->show();
    window->raise();
    window->requestActivate();
    m_window = window;
    return true;
}

void OnboardingPopover::close()
{
    QQuickWindow* const window = m_window.data();
    // Cleared first, so a call that comes back in while the window closes finds none.
    m_window = nullptr;
    if (!window)
        return;
    window->close();
    // Its button may be what called us.
    window->deleteLater();
}

void OnboardingPopover::handleDismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}

bool OnboardingPopover::isVisible() const
{
    return m_window && m_window->isVisible();
}

QPoint OnboardingPopover::origin(const QRect& anchor, const QSize& size, const QRect& available)
{
    if (anchor.isEmpty())
        return {available.right() + 1 - size.width() - kGap, available.top() + kGap};
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1 + kGap;
    if (available.isValid()) {
        // With 1080 rows available, a window 200 high under an anchor on rows 1050 to 1079 would
        // start at 1086, so it moves up to 1050 - 6 - 200 = 844.
        if (y + size.height() > available.bottom() + 1)
            y = anchor.top() - kGap - size.height();
        // The inner max keeps the bounds in order, as std::clamp requires, when the window is
        // wider than the screen.
        x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
        y = std::max(y, available.top());
    }
    return {x, y};
}

} // namespace quelvar
