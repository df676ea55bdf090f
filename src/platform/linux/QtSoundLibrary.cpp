/*
 * sound() hands out light objects that hold a name, a volume and a loop setting; play() then
 * fetches the library's effect for that name and applies them. Sounds of one name share one
 * effect, so its volume and loop count are set anew at each play.
 */
#include "platform/linux/QtSoundLibrary.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>

namespace quelvar {

class QtSoundLibrary::QtSound final : public Sound {
public:
    QtSound(QtSoundLibrary& library, QString name)
        : m_library(&library)
        , m_name(std::move(name))
    {
    }

    ~QtSound() override
    {
        // The effect belongs to the library, so a one-time sound needs nothing here to play on.
        if (m_loops)
            stop();
    }

    // Volume and looping are only stored here; they reach the effect at the next play().
    void setVolume(float volume) override { m_volume = volume; }
    void setLoops(bool loops) override { m_loops = loops; }

    bool play() override
    {
        if (!m_library || QMediaDevices::defaultAudioOutput().isNull())
            return false;
        QSoundEffect& effect = m_library->effect(m_name);
        if (effect.status() == QSoundEffect::Error)
            return false;
        effect.setVolume(m_volume);
        effect.setLoopCount(m_loops ? int(QSoundEffect::Infinite) : 1);
        // Played once the file is loaded, when it is not yet.
        effect.play();
        m_playing = &effect;
        return true;
    }

    void stop() override
    {
        if (!m_playing)
            return;
        m_playing->stop();
        m_playing->setLoopCount(1);
        m_playing = nullptr;
    }

private:
    // Turns null when the library is destroyed, after which play() returns false.
    QPointer<QtSoundLibrary> m_library;
    QString m_name;
    float m_volume = 1.0f;
    bool m_loops = false;
    // The library's effect this sound started.
    QPointer<QSoundEffect> m_playing;
};

QMap<QString, QUrl> QtSoundLibrary::bundledSounds()
{
    return {
        {QStringLiteral("Submarine"), QUrl(QStringLiteral("qrc:/sounds/lid-close.wav"))},
        {QStringLiteral("Pop"), QUrl(QStringLiteral("qrc:/sounds/heartbeat-pip.wav"))},
        {QStringLiteral("Sosumi"), QUrl(QStringLiteral("qrc:/sounds/alarm.wav"))},
    };
}

QtSoundLibrary::QtSoundLibrary(QMap<QString, QUrl> sounds, QObject* parent)
    : QObject(parent)
    , m_sounds(std::move(sounds))
{
}

QtSoundLibrary::~QtSoundLibrary() = default;

std::unique_ptr<Sound> QtSoundLibrary::sound(const QString& name)
{
    if (!m_sounds.contains(name))
        return nullptr;
    return std::make_unique<QtSound>(*this, name);
}

QSoundEffect& QtSoundLibrary::effect(const QString& name)
{
    // A reference to the hash slot, which starts as null for a new name, so the assignment below
    // stores the effect.
    QSoundEffect*& effect = m_effects[name];
    if (!effect) {
        effect = new QSoundEffect(this);
        const Logger log = m_log;
        // Connected before the source is set, so that an early failure is logged too. The lambda
        // copies the pointer itself, so it stays valid when the hash moves its slots.
        connect(effect, &QSoundEffect::statusChanged, effect, [effect, log] {
            if (effect->status() == QSoundEffect::Error)
                log.error("Sound file %{public}s cannot be played", effect->source().toString());
        });
        effect->setSource(m_sounds.value(name));
    }
    return *effect;
}

} // namespace quelvar
