#include "views/ReturnPressesButton.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace quelvar {

namespace {

bool isReturn(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

} // namespace

ReturnPressesButton::ReturnPressesButton(QObject* parent)
    : QObject(parent)
{
}

void ReturnPressesButton::setTarget(QQuickItem* target)
{
    // Only buttons take the key: a field, a picker or a slider keep their own Return.
    if (target && !target->inherits("QQuickAbstractButton"))
        target = nullptr;
    if (m_target == target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (m_target)
        m_target->installEventFilter(this);
    Q_EMIT targetChanged();
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target || !m_target->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Asked before the window's shortcuts: the focused button wants the key itself.
        if (isReturn(event)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!isReturn(event))
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            // Pressed and let go as Space would be, so the button shows it down and clicks on release.
            QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(m_target, &space);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace quelvar
