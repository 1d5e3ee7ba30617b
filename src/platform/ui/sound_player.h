#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace platform::ui {

// The samples of a WAV file (RIFF/WAVE with PCM samples of 8, 16, 24 or 32 bits, or IEEE floats
// of 32 or 64 bits), as a sound device takes them: interleaved frames, little-endian.
struct WaveSound {
    enum class Sample { U8, S16, S24, S32, Float, Double };
    Sample sample = Sample::S16;
    int channels = 0;
    int rate = 0;       // frames per second
    int frameSize = 0;  // bytes of one frame (every channel's sample)
    QByteArray data;    // whole frames only

    qint64 frames() const { return frameSize > 0 ? data.size() / frameSize : 0; }
    // Reads a WAV file's bytes; empty `error` when it is one this player plays, else why not.
    static WaveSound parse(const QByteArray& bytes, QString* error);
};

// A player of sound files on an ALSA device, as a form's invisible media player: play() opens the
// device, hands it what it takes at once and returns; the rest of the sound follows from the event
// loop of the player's thread as the device takes it, so nothing waits for a sound to end. A new
// play() stops the sound still playing; so does the player's end.
class SoundPlayer : public QObject {
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // The device a player plays on when play() names none: ALSA's "default".
    static QString defaultDevice();
    // Starts playing the WAV file `file` on the ALSA device `device` (an ALSA PCM name such as
    // "default", "plughw:1,0" or "file:'/tmp/out.raw',raw"; empty: defaultDevice()). False, with
    // the reason in error(), when the file cannot be read, is no WAV file this player knows, or the
    // device refuses it; nothing plays then.
    bool play(const QString& file, const QString& device = {});
    void stop();
    bool isPlaying() const;
    QString error() const { return error_; }

private:
    void feed();
    void fail(const QString& reason);

    WaveSound sound_;
    qint64 written_ = 0;  // frames handed to the device
    void* pcm_ = nullptr;
    bool draining_ = false;
    qint64 drainDeadline_ = 0;  // ms since the epoch: the device is let go by then at the latest
    QTimer* timer_ = nullptr;
    QString error_;
};

}  // namespace platform::ui
