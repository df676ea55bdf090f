#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// Lays its children out left to right in lines, wrapping when the next child does not fit: chips of
// names that wrap under a card's row. Each child keeps its natural (implicit) size; `spacing` is the
// gap between neighbours and between lines, and children of one line share their top edge.
// Invisible children and repeaters take no place. Without a width of its own (nothing offered)
// everything stays on one line; its implicit size is that line, or the wrapped lines at its width.
class SettingsFlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    // Where each child goes, and the size of the whole.
    struct Arrangement {
        QList<QPointF> origins;
        QSizeF size;
    };

    explicit SettingsFlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // Places `sizes` in order within lines of at most `maxWidth` (infinity: one line). A child wraps
    // only when the line already holds one and it would end strictly beyond `maxWidth`, so the first
    // child of a line stays even when it is wider. The size is the widest line without a trailing
    // gap, and the lines' heights with the gaps between them.
    static Arrangement arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void updatePolish() override;

private Q_SLOTS:
    void childChanged();

private:
    QList<QQuickItem*> arrangedChildren() const;
    static QSizeF naturalSize(const QQuickItem* child);

    qreal m_spacing = 0;
};

} // namespace quelvar
