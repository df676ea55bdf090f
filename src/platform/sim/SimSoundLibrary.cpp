/*
 * Hands out sounds that write their starts and their looping state back into the library that made
 * them. Each sound keeps a reference to the library and uses it even in its destructor, so the
 * library must outlive its sounds.
 */
#include "platform/sim/SimSoundLibrary.h"

namespace quelvar {

class SimSoundLibrary::SimSound final : public Sound {
public:
    SimSound(SimSoundLibrary& library, QString name)
        : m_library(library)
        , m_name(std::move(name))
    {
    }
    ~SimSound() override { stop(); }

    void setVolume(float volume) override { m_volume = volume; }
    void setLoops(bool loops) override { m_loops = loops; }
    bool play() override
    {
        if (!m_library.m_playSucceeds)
            return false;
        m_library.m_playbacks.append({m_name, m_volume, m_loops});
        // A second play() of a sounding loop is recorded again but counted once, so one stop()
        // brings the count back down.
        if (m_loops && !m_sounding) {
            m_sounding = true;
            ++m_library.m_loopsSounding;
        }
        return true;
    }
    void stop() override
    {
        if (m_sounding) {
            m_sounding = false;
            --m_library.m_loopsSounding;
        }
    }

private:
    SimSoundLibrary& m_library;
    QString m_name;
    float m_volume = 1.0f;
    bool m_loops = false;
    bool m_sounding = false;
};

SimSoundLibrary::SimSoundLibrary()
    : m_known{QStringLiteral("Submarine"), QStringLiteral("Pop"), QStringLiteral("Sosumi")}
{
}

std::unique_ptr<Sound> SimSoundLibrary::sound(const QString& name)
{
    // Lookups of unknown names count as well.
    ++m_lookups;
    if (!m_known.contains(name))
        return nullptr;
    return std::make_unique<SimSound>(*this, name);
}

} // namespace quelvar
