#pragma once

#include "models/AppLanguage.h"
#include "models/MenuBarIconStyle.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace quelvar {

// How the view-models read the state object: by property name, through Qt's meta-object system, so
// that any QObject publishing these names serves (the program's state object, a test's double).
// A view-model follows the change signal of each property it reads and the state's coarse
// `changed()`; a property without a change signal is logged, as a view reading it would go stale.
class StateObservation {
public:
    // Calls `receiver`'s slot `slot` (a signature such as "refresh()") whenever one of `properties`
    // of `state`, or the state as a whole, announces a change. Replaces what was followed before.
    void follow(QObject* state, const QStringList& properties, QObject* receiver, const char* slot);

    QObject* state() const { return m_state; }
    // The property's value; invalid without a state or without such a property.
    QVariant read(const char* property) const;
    // Sets the property through its setter; false (logged) without a state, such a property or a
    // value it takes. A language or icon style goes in the form the property publishes.
    bool write(const char* property, const QVariant& value) const;
    bool writeLanguage(const char* property, AppLanguage language) const;
    bool writeMenuBarIconStyle(const char* property, MenuBarIconStyle style) const;

    // A language published as the enumeration, its raw value or its position among the cases.
    static std::optional<AppLanguage> language(const QVariant& value);
    // An icon style published as the enumeration, its raw value or its position among the cases.
    static std::optional<MenuBarIconStyle> menuBarIconStyle(const QVariant& value);

private:
    QPointer<QObject> m_state;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quelvar
