#pragma once

#include "platform/SoundLibrary.h"

#include <functional>
#include <memory>

namespace quelvar {

// The sound library as the program holds it from start-up on: a stand-in that makes the real one
// (with the audio libraries behind it) when the first sound is asked for, and hands every request
// on. When the real one cannot be made, the maker has said why, and every sound is one that never
// starts playing, as without an audio output. Main thread only.
class DeferredSoundLibrary final : public SoundLibrary {
public:
    using Maker = std::function<std::unique_ptr<SoundLibrary>()>;

    explicit DeferredSoundLibrary(Maker make);
    ~DeferredSoundLibrary() override;

    // The real library; null until the first sound, and after a failed attempt.
    SoundLibrary* made() const { return m_library.get(); }

    std::unique_ptr<Sound> sound(const QString& name) override;

private:
    Maker m_make; // empty once it was asked
    std::unique_ptr<SoundLibrary> m_library;
};

} // namespace quelvar
