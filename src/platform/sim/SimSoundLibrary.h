#pragma once

#include "platform/SoundLibrary.h"

#include <QList>
#include <QSet>

#include <memory>

namespace quelvar {

// Sounds that play nowhere: every start is recorded with its volume and looping, and a looping
// sound counts as sounding until it is stopped or dropped. The library knows the names a test
// gives it, and the program's three cues from the start; starting can be made to fail.
class SimSoundLibrary final : public SoundLibrary {
public:
    struct Playback {
        QString name;
        float volume = 1.0f;
        bool loops = false;

        bool operator==(const Playback&) const = default;
    };

    SimSoundLibrary();

    std::unique_ptr<Sound> sound(const QString& name) override;

    // Scripting.
    void setKnownNames(const QSet<QString>& names) { m_known = names; }
    // Whether later starts succeed (no audio device when false).
    void setPlaySucceeds(bool succeeds) { m_playSucceeds = succeeds; }

    // Every start that succeeded, in order.
    const QList<Playback>& playbacks() const { return m_playbacks; }
    // Looping sounds started and not yet stopped.
    int loopsSounding() const { return m_loopsSounding; }
    int lookups() const { return m_lookups; }

private:
    class SimSound;

    QSet<QString> m_known;
    bool m_playSucceeds = true;
    QList<Playback> m_playbacks;
    int m_loopsSounding = 0;
    int m_lookups = 0;
};

} // namespace quelvar
