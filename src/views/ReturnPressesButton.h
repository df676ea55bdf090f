#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// Lets Return and Enter press the button that has the keyboard focus, as Space does. The controls
// take only Space; a window's own Return (a sheet's Save, the tour's Continue) still answers
// while the focus is anywhere else, such as in a text field. `target` is the window's focused
// item; anything but a button is left alone.
class ReturnPressesButton : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit ReturnPressesButton(QObject* parent = nullptr);

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);

Q_SIGNALS:
    void targetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_target;
};

} // namespace quelvar
