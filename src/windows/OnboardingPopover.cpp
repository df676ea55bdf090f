#include "windows/OnboardingPopover.h"

#include "views/ViewEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace quelvar {

namespace {

// Space between the item or the screen's edge and the popover.
constexpr int kGap = 6;
// How much of a pixel the popover's outline must cover for the pixel to be part of the window.
constexpr uchar kCoveredAlpha = 96;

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
        {{QStringLiteral("arrowSize"), kArrowSize}, {QStringLiteral("radius"), kCornerRadius}}, m_log, QStringLiteral("the first-run hint"));
    if (!window)
        return false;
    connect(window, SIGNAL(dismissRequested()), this, SLOT(handleDismiss()));

    const QScreen* const screen = QGuiApplication::primaryScreen();
    m_anchor = anchor;
    m_available = screen ? screen->availableGeometry() : QRect();
    // The arrow's strip counts in the size whichever side it ends up on.
    if (!anchor.isEmpty())
        window->setProperty("arrowEdge", QStringLiteral("top"));
    // A panel that comes up after the hint (the program started first at login) takes its strip
    // of the screen: the hint moves out from under it.
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, window, [this, window](const QRect& available) {
            m_available = available;
            place(*window);
        });
    // The box takes its height from its text once laid out, which may be after it shows.
    connect(window, &QWindow::heightChanged, this, [this, window] { place(*window); });
    connect(window, &QWindow::widthChanged, this, [this, window] { place(*window); });
    place(*window);
    window->show();
    window->raise();
    window->requestActivate();
    m_window = window;
    return true;
}

void OnboardingPopover::place(QQuickWindow& window) const
{
    const Placement where = placement(m_anchor, window.size(), m_available);
    window.setProperty("arrowEdge", where.arrow == ArrowEdge::top      ? QStringLiteral("top")
                                    : where.arrow == ArrowEdge::bottom ? QStringLiteral("bottom")
                                                                       : QStringLiteral("none"));
    window.setProperty("arrowX", where.arrowX);
    window.setPosition(where.origin);
    // Where the desktop draws no see-through windows, the corners and the arrow's sides would show
    // as a box around the shape.
    window.setMask(shape(window.size(), where));
}

void OnboardingPopover::close()
{
    QQuickWindow* const window = m_window.data();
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

OnboardingPopover::Placement OnboardingPopover::placement(const QRect& anchor, const QSize& size, const QRect& available)
{
    if (anchor.isEmpty())
        return {{available.right() + 1 - size.width() - kGap, available.top() + kGap}, ArrowEdge::none, 0};
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1 + kGap;
    ArrowEdge arrow = ArrowEdge::top;
    if (available.isValid()) {
        if (y + size.height() > available.bottom() + 1) {
            y = anchor.top() - kGap - size.height();
            arrow = ArrowEdge::bottom;
        }
        x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
        y = std::max(y, available.top());
    }
    const int inset = kCornerRadius + kArrowSize;
    const int arrowX = std::clamp(anchor.center().x() - x, inset, std::max(inset, size.width() - inset));
    return {{x, y}, arrow, arrowX};
}

QRegion OnboardingPopover::shape(const QSize& size, const Placement& placement)
{
    const int strip = placement.arrow == ArrowEdge::none ? 0 : kArrowSize;
    const int boxTop = placement.arrow == ArrowEdge::top ? strip : 0;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, boxTop, size.width(), size.height() - strip), kCornerRadius, kCornerRadius);
    const qreal x = placement.arrowX;
    // The arrow's base reaches into the box, so nothing opens between them.
    if (placement.arrow == ArrowEdge::top)
        outline.addPolygon(QPolygonF({QPointF(x - kArrowSize, strip + 1), QPointF(x, 0), QPointF(x + kArrowSize, strip + 1)}));
    else if (placement.arrow == ArrowEdge::bottom)
        outline.addPolygon(QPolygonF({QPointF(x - kArrowSize, size.height() - strip - 1), QPointF(x, size.height()),
                                      QPointF(x + kArrowSize, size.height() - strip - 1)}));
    outline.setFillRule(Qt::WindingFill);

    // The pixels the outline covers well, drawn smoothed as the view draws it: a faint edge pixel
    // is left out rather than shown in the window's see-through colour.
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, Qt::black);
    painter.end();
    QRegion region;
    for (int row = 0; row < coverage.height(); ++row) {
        const uchar* const line = coverage.constScanLine(row);
        for (int column = 0; column < coverage.width();) {
            if (line[column] < kCoveredAlpha) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < coverage.width() && line[column] >= kCoveredAlpha)
                ++column;
            region += QRect(start, row, column - start, 1);
        }
    }
    return region;
}

} // namespace quelvar
