#pragma once

#include "ui/StatusItemHost.h"

#include <QMenu>

namespace quelvar::test {

// A tray that records what the status item shows and lets a test click it. Opening the menu pops
// it up offscreen, so the menu's own opening and closing run as they would on a desktop.
class FakeStatusItemHost final : public StatusItemHost {
public:
    bool available = false;
    QRect itemGeometry;
    TemplateImage icon;
    QString toolTip;
    QMenu* menu = nullptr;
    // The menu's entries when it was handed over.
    qsizetype menuEntriesWhenSet = 0;
    int iconsSet = 0;
    int toolTipsSet = 0;
    int menuOpenings = 0;

    bool isAvailable() const override { return available; }
    void setIcon(const TemplateImage& image) override
    {
        icon = image;
        ++iconsSet;
    }
    void setToolTip(const QString& text) override
    {
        toolTip = text;
        ++toolTipsSet;
    }
    void setMenu(QMenu* newMenu) override
    {
        menu = newMenu;
        menuEntriesWhenSet = newMenu ? newMenu->actions().size() : 0;
    }
    void openMenu() override
    {
        ++menuOpenings;
        if (menu)
            menu->popup(QPoint(0, 0));
    }
    QRect geometry() const override { return itemGeometry; }

    void click(StatusItemClick::Button button, bool control = false) { Q_EMIT clicked(StatusItemClick{button, control}); }
};

} // namespace quelvar::test
