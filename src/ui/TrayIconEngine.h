#pragma once

#include "models/MenuBarIconStyle.h"
#include "platform/PanelAppearance.h"

#include <QHash>
#include <QIconEngine>
#include <QPixmap>

#include <memory>
#include <optional>

namespace quelvar {

// The status item's icon as Qt's tray classes read it: pictures drawn for the panel at any size
// asked for (`TrayIconArtwork`), and no theme name, so a StatusNotifierItem host draws the
// pictures. A tray that paints the icon into a window longer than wide gets the square picture in
// its middle, with the plate, where there is one, reaching the window's edges. A host reads the
// pictures again whenever anything about the item changes (a tooltip each second), so each size
// is drawn once and kept, by this engine and its copies.
class TrayIconEngine final : public QIconEngine {
public:
    // The sizes offered to trays that pick among pictures: the common panel sizes, at single and
    // double density.
    static const QList<QSize>& offeredSizes();

    TrayIconEngine(TemplateImage icon, PanelAppearance::Reading panel);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    QPixmap drawn(int pixels);

    TemplateImage m_icon;
    PanelAppearance::Reading m_panel;
    // The plate the pictures sit on, if any: what fills the room a tray gives beyond the square.
    std::optional<QColor> m_plate;
    // By side in device pixels; shared with the copies Qt makes, which draw the same.
    std::shared_ptr<QHash<int, QPixmap>> m_drawn = std::make_shared<QHash<int, QPixmap>>();
};

} // namespace quelvar
