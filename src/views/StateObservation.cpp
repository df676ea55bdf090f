/*
 * Connects view-models to a state object known only through Qt's meta-object system. Following
 * wires change signals to one slot of the receiver, which then reads the properties by name.
 * Writes look up the property's declared type and send languages and icon styles in that form,
 * while the static readers accept the same forms back.
 */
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
    // Text that is no number fails the conversion instead of passing as position 0. With three
    // cases, 0 to 2 are accepted, and -1 and 3 give none.
    bool ok = false;
    const int position = value.toInt(&ok);
    if (!ok || position < 0 || position >= cases.size())
        return std::nullopt;
    return cases[position];
}

} // namespace

// The receiver must exist when a state is given, and the slot must be spelled as its meta-object
// knows it. One change can run the slot more than once, through the property's signal and the
// coarse one, so it has to tolerate repeats.
void StateObservation::follow(QObject* state, const QStringList& properties, QObject* receiver, const char* slot)
{
    // Old connections go first, or a previous state would keep calling the receiver.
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
    // The coarse signal is optional; a state without it is followed through its property signals
    // alone.
    const int changed = source->indexOfSignal("changed()");
    if (changed >= 0)
        m_connections.append(QObject::connect(state, source->method(changed), receiver, refresh));
}

QVariant StateObservation::read(const char* property) const
{
    return m_state ? m_state->property(property) : QVariant();
}

bool StateObservation::write(const char* property, const QVariant& value) const
{
    // True means the property system accepted the value; a setter that quietly ignores or adjusts
    // it still counts as success.
    if (m_state && m_state->setProperty(property, value))
        return true;
    log().error("Cannot set state property %s", QString::fromLatin1(property));
    return false;
}

namespace {

// `value` in the form of `property`: the enumeration itself, its raw value or its position.
template <class T>
QVariant shaped(const QObject* state, const char* property, const T& value, const QString& raw, int position)
{
    const int index = state ? state->metaObject()->indexOfProperty(property) : -1;
    const QMetaType type = index < 0 ? QMetaType() : state->metaObject()->property(index).metaType();
    if (type == QMetaType::fromType<T>())
        return QVariant::fromValue(value);
    if (type.id() == QMetaType::QString)
        return raw;
    // Also reached when the state or the property is missing; the write that follows then fails
    // and logs it.
    return position;
}

} // namespace

bool StateObservation::writeLanguage(const char* property, AppLanguage language) const
{
    return write(property, shaped(m_state.data(), property, language, rawValue(language), int(language)));
}

bool StateObservation::writeMenuBarIconStyle(const char* property, MenuBarIconStyle style) const
{
    const QObject* const state = m_state;
    const int index = state ? state->metaObject()->indexOfProperty(property) : -1;
    // The bare enumeration is checked here because the shared helper knows only the class, and
    // would send such a property a number.
    const QMetaType type = index < 0 ? QMetaType() : state->metaObject()->property(index).metaType();
    // Published as the class or as its bare enumeration.
    if (type == QMetaType::fromType<MenuBarIconStyle::Value>())
        return write(property, QVariant::fromValue(style.value()));
    return write(property, shaped(m_state.data(), property, style, style.rawValue(), int(style.value())));
}

std::optional<AppLanguage> StateObservation::language(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<AppLanguage>())
        return value.value<AppLanguage>();
    // A string is tried only as a raw value, so "1" is never taken as a position.
    if (value.typeId() == QMetaType::QString)
        return fromRawValue<AppLanguage>(value.toString());
    return caseAt(value, allCases<AppLanguage>());
}

std::optional<MenuBarIconStyle> StateObservation::menuBarIconStyle(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<MenuBarIconStyle::Value>())
        return MenuBarIconStyle(value.value<MenuBarIconStyle::Value>());
    // The exact type match is what makes the cast of the variant's raw storage valid.
    if (value.metaType() == QMetaType::fromType<MenuBarIconStyle>())
        return *static_cast<const MenuBarIconStyle*>(value.constData());
    if (value.typeId() == QMetaType::QString)
        return MenuBarIconStyle::fromRawValue(value.toString());
    return caseAt(value, MenuBarIconStyle::allCases());
}

} // namespace quelvar
