#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// The colours the views pick themselves, from the one palette every window draws with
// (ViewPalette): the accent that fills what runs, is new or is chosen, and the inks and fills that
// follow the look, dark or light, as it changes.
class TourStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accentColor CONSTANT)
    Q_PROPERTY(QColor accentInk READ accentInkColor NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRingColor NOTIFY changed)
    Q_PROPERTY(QColor card READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor primary READ primaryColor NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondaryColor NOTIFY changed)
    Q_PROPERTY(QColor separator READ separatorColor NOTIFY changed)
    Q_PROPERTY(QColor controlBorder READ controlBorderColor NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackgroundColor NOTIFY changed)
    Q_PROPERTY(QColor warning READ warningColor NOTIFY changed)
    Q_PROPERTY(QColor success READ successColor NOTIFY changed)
    Q_PROPERTY(QColor destructive READ destructiveColor NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)

public:
    explicit TourStyle(QObject* parent = nullptr);
    static TourStyle* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // sRGB (10, 102, 216): the fill under white text, the same in every look.
    static QColor accentColor();
    // The accent as text or a stroke on the window or a card: readable at 4.5:1 in either look.
    static QColor accentInkColor();
    // What a focused control is ringed with: the accent ink, at least 3:1 against its surroundings.
    static QColor focusRingColor();
    // The background of controls: what cards are filled with.
    static QColor cardColor();
    // Text.
    static QColor primaryColor();
    // Dimmed text and idle symbols.
    static QColor secondaryColor();
    // Card outlines and dividers.
    static QColor separatorColor();
    // The outline of a control: at least 3:1 against the window and cards.
    static QColor controlBorderColor();
    static QColor windowBackgroundColor();
    static QColor warningColor();
    static QColor successColor();
    // The text of an action that removes something.
    static QColor destructiveColor();
    static bool isDark();

Q_SIGNALS:
    void changed();
};

} // namespace quelvar
