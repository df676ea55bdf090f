#pragma once

#include "foundation/Logger.h"
#include "platform/SoundLibrary.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QUrl>

class QSoundEffect;

namespace quelvar {

// The program's sounds played with Qt Multimedia (QSoundEffect on the default audio output), from
// the short sound files it ships in its resources. Each file is loaded once, when it is first
// played, and kept: a heartbeat every few seconds reuses it instead of loading it anew. Without an
// audio output nothing starts playing (and nothing is loaded); a file that cannot be read is
// logged when it fails to load. A one-time sound that is dropped plays on to its end; a looping
// one stops. Main thread only.
class QtSoundLibrary final : public QObject, public SoundLibrary {
    Q_OBJECT
public:
    // The cue names the program asks for, and its own files for them.
    static QMap<QString, QUrl> bundledSounds();

    explicit QtSoundLibrary(QMap<QString, QUrl> sounds = bundledSounds(), QObject* parent = nullptr);
    ~QtSoundLibrary() override;

    std::unique_ptr<Sound> sound(const QString& name) override;

private:
    class QtSound;

    QSoundEffect& effect(const QString& name);

    QMap<QString, QUrl> m_sounds;
    // Children of the library, loaded on first use.
    QHash<QString, QSoundEffect*> m_effects;
    Logger m_log{QStringLiteral("AudioFeedback")};
};

} // namespace quelvar
