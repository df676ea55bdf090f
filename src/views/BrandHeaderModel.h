#pragma once

#include "views/StateObservation.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// What the brand header shows: the status item's icon exactly as the tray shows it now (the chosen
// style, the active or idle drawing), tinted for the window, and the version line. Follows the
// state's `menuBarIconStyle` and `isActive` live.
class BrandHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY iconColorChanged)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY iconSourceChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionChanged)

public:
    explicit BrandHeaderModel(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);
    const QString& version() const { return m_version; }
    void setVersion(const QString& version);
    const QColor& iconColor() const { return m_iconColor; }
    void setIconColor(const QColor& color);

    // "image://quelvar/menubar/<style>/<active|inactive>/<colour>".
    const QString& iconSource() const { return m_iconSource; }
    // L("tour.version", version).
    QString versionText() const;

Q_SIGNALS:
    void stateChanged();
    void versionChanged();
    void iconColorChanged();
    void iconSourceChanged();

private Q_SLOTS:
    void refresh();

private:
    StateObservation m_state;
    QString m_version;
    QColor m_iconColor{Qt::black};
    QString m_iconSource;
};

} // namespace quelvar
