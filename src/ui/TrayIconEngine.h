#pragma once

#include "models/MenuBarIconStyle.h"
#include "platform/PanelAppearance.h"

#include <QIconEngine>

namespace quelvar {

// The status item's icon as Qt's tray classes read it: a theme name (empty when the theme lacks
// it), which a StatusNotifierItem host looks up first, and pictures drawn for the panel at any
// size asked for (`TrayIconArtwork`), which hosts without the name and XEmbed trays show.
class TrayIconEngine final : public QIconEngine {
public:
    // The sizes offered to trays that pick among pictures: the common panel sizes, at single and
    // double density.
    static const QList<QSize>& offeredSizes();

    TrayIconEngine(TemplateImage icon, PanelAppearance::Reading panel, QString themeName);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    TemplateImage m_icon;
    PanelAppearance::Reading m_panel;
    QString m_themeName;
};

} // namespace quelvar
