#pragma once

#include "platform/SoundLibraryModule.h"

#include <QObject>

namespace quelvar {

// The entry of the sounds' module: the object QPluginLoader finds in it. Built into the module
// only, never into a program or a test, which link the sound library directly.
class QtSoundPlugin final : public QObject, public SoundLibraryModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUELVAR_SOUND_LIBRARY_MODULE_IID)
    Q_INTERFACES(quelvar::SoundLibraryModule)

public:
    std::unique_ptr<SoundLibrary> createSoundLibrary() override;
};

} // namespace quelvar
