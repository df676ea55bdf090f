#pragma once

#include "platform/SoundLibrary.h"

#include <QtPlugin>

#include <memory>

namespace quelvar {

// The plugin object of the sounds' module, which makes the sound library that plays with Qt
// Multimedia. The module resolves the program's own code (the logger) against the executable that
// loads it.
class SoundLibraryModule {
public:
    virtual ~SoundLibraryModule() = default;
    virtual std::unique_ptr<SoundLibrary> createSoundLibrary() = 0;
};

} // namespace quelvar

#define QUELVAR_SOUND_LIBRARY_MODULE_IID "com.mirtel.app.SoundLibraryModule/1"
Q_DECLARE_INTERFACE(quelvar::SoundLibraryModule, QUELVAR_SOUND_LIBRARY_MODULE_IID)
