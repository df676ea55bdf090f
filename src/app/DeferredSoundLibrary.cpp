#include "app/DeferredSoundLibrary.h"

#include <utility>

namespace quelvar {

namespace {

class SilentSound final : public Sound {
public:
    void setVolume(float) override {}
    void setLoops(bool) override {}
    bool play() override { return false; }
    void stop() override {}
};

} // namespace

DeferredSoundLibrary::DeferredSoundLibrary(Maker make)
    : m_make(std::move(make))
{
}

DeferredSoundLibrary::~DeferredSoundLibrary() = default;

std::unique_ptr<Sound> DeferredSoundLibrary::sound(const QString& name)
{
    // Made once: a maker that made nothing is not asked again.
    if (m_make)
        m_library = std::exchange(m_make, {})();
    if (!m_library)
        return std::make_unique<SilentSound>();
    return m_library->sound(name);
}

} // namespace quelvar
