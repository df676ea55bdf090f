/*
 * Turns an SVG drawing into a 16-unit symbolic icon by painting it onto a device without pixels.
 * symbolicDrawing lets QSvgRenderer paint on a CaptureDevice, whose OutlineCapture engine receives
 * QPainter's state changes and draw calls and keeps them as filled paths in paint order. Each kept
 * path then goes through pathData and number into one SVG path element. The engine holds the pen,
 * brush and transform between calls, so a draw call depends on the state updates that came before
 * it.
 */
#include "SymbolicDrawing.h"

#include "models/IconLibrary.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointF>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace quelvar::test {

namespace {

// Collects what a drawing paints as filled outlines in device coordinates: a shape's fill as it
// is, a stroke as the outline of its pen. A picture cannot be recoloured and marks the drawing as
// unusable.
class OutlineCapture final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from transforming or emulating anything itself. Paths
    // therefore arrive in the drawing's own coordinates, and the engine has to apply m_transform.
    OutlineCapture() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the parts marked dirty are valid in `change`, so the others keep their earlier values.
    void updateState(const QPaintEngineState& change) override
    {
        if (change.state() & DirtyPen)
            m_pen = change.pen();
        if (change.state() & DirtyBrush)
            m_brush = change.brush();
        if (change.state() & DirtyTransform)
            m_transform = change.transform();
    }

    // A path with both a brush and a pen gives two shapes, the fill first, as it would be painted.
    // The stroke is outlined before it is mapped, so the pen width scales with the drawing: a pen
    // 2 units wide under a transform that halves sizes gives an outline 1 unit wide.
    void drawPath(const QPainterPath& path) override
    {
        if (m_brush.style() != Qt::NoBrush)
            m_shapes.append(m_transform.map(path));
        if (m_pen.style() != Qt::NoPen) {
            QPainterPathStroker stroker(m_pen);
            QPainterPath outline = stroker.createStroke(path);
            // A stroke's outline can cross itself at joins and tight curves, and odd-even filling
            // would leave holes there.
            outline.setFillRule(Qt::WindingFill);
            m_shapes.append(m_transform.map(outline));
        }
    }

    void drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + pointCount)));
        if (mode == PolylineMode) {
            // An open line has no inside. With the default brush, which is NoBrush, drawPath only
            // strokes it; the real brush goes back afterwards because later calls may come without
            // a new brush update.
            const QBrush brush = std::exchange(m_brush, QBrush());
            drawPath(path);
            m_brush = brush;
            return;
        }
        // addPolygon leaves the path open, so without this the stroke would lack the edge back to
        // the first point.
        path.closeSubpath();
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        drawPath(path);
    }

    // The flag is never cleared: one picture rejects the whole drawing, whatever shapes surround
    // it.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { m_unsupported = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { m_unsupported = true; }

    const QList<QPainterPath>& shapes() const { return m_shapes; }
    bool unsupported() const { return m_unsupported; }

private:
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QList<QPainterPath> m_shapes;
    bool m_unsupported = false;
};

// A canvas of `size` units that paints nothing but records through its engine.
class CaptureDevice final : public QPaintDevice {
public:
    explicit CaptureDevice(int size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    OutlineCapture& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return m_size;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return metric == PdmNumColors ? 0 : (metric == PdmDevicePixelRatio ? 1 : 72);
        }
    }

private:
    int m_size;
    // Mutable because paintEngine() is const yet must hand out an engine that QPainter can change.
    mutable OutlineCapture m_engine;
};

// At most three decimals, without trailing zeros: 1.500 gives "1.5", 10.000 gives "10" since
// chopping stops at the point, and -0.0001 passes through "-0.000" and "-0" to "0".
QString number(qreal value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// The path data of `path`: M, L and C commands in absolute coordinates.
QString pathData(const QPainterPath& path)
{
    QStringList commands;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QString point = number(element.x) + u' ' + number(element.y);
        if (element.isMoveTo()) {
            commands << u'M' + point;
        } else if (element.isLineTo()) {
            commands << u'L' + point;
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element second = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            commands << u'C' + point + u' ' + number(second.x) + u' ' + number(second.y) + u' ' + number(end.x) + u' ' + number(end.y);
            i += 2;
        }
    }
    return commands.join(u' ');
}

} // namespace

QByteArray symbolicDrawing(const QByteArray& data)
{
    // Symbolic icons are drawn on a 16-unit grid.
    constexpr int kSize = 16;
    std::unique_ptr<QSvgRenderer> renderer = IconLibrary::drawing(data);
    if (!renderer)
        return {};
    CaptureDevice canvas(kSize);
    {
        // The inner scope ends painting before the captured shapes are read.
        QPainter painter(&canvas);
        renderer->render(&painter, IconLibrary::aspectFit(renderer->viewBoxF().size(), QRectF(0, 0, kSize, kSize)));
    }
    if (canvas.engine().unsupported() || canvas.engine().shapes().isEmpty())
        return {};
    QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
                                       "  <style id=\"current-color-scheme\" type=\"text/css\">.ColorScheme-Text { color:#2e3436; }</style>\n");
    for (const QPainterPath& shape : canvas.engine().shapes()) {
        const char* rule = shape.fillRule() == Qt::OddEvenFill ? "evenodd" : "nonzero";
        svg += QStringLiteral("  <path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-rule=\"%1\" d=\"%2\"/>\n")
                   .arg(QLatin1String(rule), pathData(shape))
                   .toUtf8();
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace quelvar::test
