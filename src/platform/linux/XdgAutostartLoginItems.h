#pragma once

#include "foundation/AtomicFileWriter.h"
#include "platform/LoginItems.h"

namespace quelvar {

// The login item as a desktop entry in the user's autostart folder
// ("<config home>/autostart/<identifier>.desktop"), which every desktop following the XDG
// autostart rules starts at login. The entry counts as enabled while it exists and the user has
// not switched it off in it (`Hidden=true`, or `X-GNOME-Autostart-enabled=false` as GNOME's
// settings write it). Registering replaces the entry whole, also one the user switched off, or
// leaves it as it was when the new one cannot be written whole; unregistering removes it.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // `configHome` is the user's configuration folder ($XDG_CONFIG_HOME); `executable` the absolute
    // path the entry starts; the entry is written through `writer`.
    XdgAutostartLoginItems(QString configHome, QString identifier, QString name, QString executable,
                           AtomicFileWriter writer = AtomicFileWriter());

    bool isRegistered() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;
    // `path` as the Exec value of a desktop entry: quoted, with the characters that are special
    // inside quotes, in a desktop entry's strings and as field codes escaped.
    static QString execValue(const QString& path);

private:
    const QString m_configHome;
    const QString m_identifier;
    const QString m_name;
    const QString m_executable;
    const AtomicFileWriter m_writer;
};

} // namespace quelvar
