#include "views/StateSetting.h"

namespace quelvar {

StateSetting::StateSetting(QObject* parent)
    : QObject(parent)
{
}

void StateSetting::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    follow(state);
    Q_EMIT stateChanged();
}

void StateSetting::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    follow(m_state.state());
    Q_EMIT nameChanged();
}

void StateSetting::follow(QObject* state)
{
    // Until both are known there is nothing to follow (QML sets them one after the other).
    m_state.follow(state, m_name.isEmpty() || !state ? QStringList() : QStringList{m_name}, this, "refresh()");
    refresh();
}

QVariant StateSetting::value() const
{
    return m_name.isEmpty() ? QVariant() : m_state.read(m_name.toLatin1().constData());
}

void StateSetting::setValue(const QVariant& value)
{
    if (m_name.isEmpty())
        return;
    m_state.write(m_name.toLatin1().constData(), value);
    // A setter that refuses or adjusts the value still announces what is stored now.
    refresh();
}

void StateSetting::refresh()
{
    // The state announces every change through its coarse signal too: tell the view only when
    // this setting moved.
    const QVariant now = value();
    if (now == m_shown && now.isValid() == m_shown.isValid())
        return;
    m_shown = now;
    Q_EMIT valueChanged();
}

} // namespace quelvar
