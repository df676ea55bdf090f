#include "views/StateObservation.h"

#include "foundation/Logger.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Views"));
    return logger;
}

// The case at `position` of `cases`, for a value published as a number.
template <class T>
std::optional<T> caseAt(const QVariant& value, const QList<T>& cases)
{
    bool ok = false;
    const int position = value.toInt(&ok);
    if (!ok || position < 0 || position >= cases.size())
        return std::nullopt;
    return cases[position];
}

} // namespace

void StateObservation::follow(QObject* state, const QStringList& properties, QObject* receiver, const char* slot)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_state = state;
    if (!state)
        return;

    const QMetaObject* target = receiver->metaObject();
    const QMetaMethod refresh = target->method(target->indexOfSlot(slot));
    const QMetaObject* source = state->metaObject();
    for (const QString& name : properties) {
        const int index = source->indexOfProperty(name.toLatin1().constData());
        if (index < 0) {
            log().error("State object has no property %s", name);
            continue;
        }
        const QMetaProperty property = source->property(index);
        if (!property.hasNotifySignal()) {
            log().error("State property %s has no change signal; views showing it would go stale", name);
            continue;
        }
        m_connections.append(QObject::connect(state, property.notifySignal(), receiver, refresh));
    }
    const int changed = source->indexOfSignal("changed()");
    if (changed >= 0)
        m_connections.append(QObject::connect(state, source->method(changed), receiver, refresh));
}

QVariant StateObservation::read(const char* property) const
{
    return m_state ? m_state->property(property) : QVariant();
}

std::optional<AppLanguage> StateObservation::language(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<AppLanguage>())
        return value.value<AppLanguage>();
    if (value.typeId() == QMetaType::QString)
        return fromRawValue<AppLanguage>(value.toString());
    return caseAt(value, allCases<AppLanguage>());
}

std::optional<MenuBarIconStyle> StateObservation::menuBarIconStyle(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<MenuBarIconStyle::Value>())
        return MenuBarIconStyle(value.value<MenuBarIconStyle::Value>());
    if (value.metaType() == QMetaType::fromType<MenuBarIconStyle>())
        return *static_cast<const MenuBarIconStyle*>(value.constData());
    if (value.typeId() == QMetaType::QString)
        return MenuBarIconStyle::fromRawValue(value.toString());
    return caseAt(value, MenuBarIconStyle::allCases());
}

} // namespace quelvar
