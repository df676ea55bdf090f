#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// The tiles of the menu-bar icon picker: every icon style in case order, as {value (the raw value),
// name (in the current language), inactiveSource, activeSource (the tray's drawings, tinted
// `iconColor`)}.
class MenuBarIconChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY stylesChanged)
    Q_PROPERTY(QVariantList styles READ styles NOTIFY stylesChanged)

public:
    explicit MenuBarIconChoices(QObject* parent = nullptr) : QObject(parent) {}

    const QColor& iconColor() const { return m_iconColor; }
    void setIconColor(const QColor& color);
    QVariantList styles() const;

Q_SIGNALS:
    void stylesChanged();

private:
    QColor m_iconColor{Qt::black};
};

} // namespace quelvar
