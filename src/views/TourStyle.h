#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// The colours the settings window and the tour share: the accent of what runs, is new or is chosen,
// and the fills and strokes taken from the application's palette (the Fusion style's, so the look
// does not depend on the desktop). Read once, on first use.
class TourStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accentColor CONSTANT)
    Q_PROPERTY(QColor card READ cardColor CONSTANT)
    Q_PROPERTY(QColor primary READ primaryColor CONSTANT)
    Q_PROPERTY(QColor secondary READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor separator READ separatorColor CONSTANT)
    Q_PROPERTY(QColor windowBackground READ windowBackgroundColor CONSTANT)
    Q_PROPERTY(QColor warning READ warningColor CONSTANT)
    Q_PROPERTY(QColor success READ successColor CONSTANT)

public:
    explicit TourStyle(QObject* parent = nullptr) : QObject(parent) {}
    static TourStyle* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // sRGB (10, 102, 216).
    static QColor accentColor();
    // The background of controls: what cards are filled with.
    static QColor cardColor();
    // Text.
    static QColor primaryColor();
    // Dimmed text and idle symbols.
    static QColor secondaryColor();
    // Card outlines and dividers.
    static QColor separatorColor();
    static QColor windowBackgroundColor();
    static QColor warningColor();
    static QColor successColor();
};

} // namespace quelvar
