#pragma once

#include <QString>

#include <memory>

namespace quelvar {

// One sound of the library, ready to play.
class Sound {
public:
    virtual ~Sound() = default;

    // 0.0 (silent) to 1.0 (full); set before playing.
    virtual void setVolume(float volume) = 0;
    // Plays again and again until stopped.
    virtual void setLoops(bool loops) = 0;
    // Starts playing; false when it could not start (no audio device, an unreadable sound file).
    // A sound that plays once goes on to its end when the object is dropped.
    virtual bool play() = 0;
    virtual void stop() = 0;
};

// The program's sounds by name. Main thread only.
class SoundLibrary {
public:
    virtual ~SoundLibrary() = default;

    // Null when the library has no sound of that name.
    virtual std::unique_ptr<Sound> sound(const QString& name) = 0;
};

} // namespace quelvar
