#include "platform/ui/sound_player.h"

#include <alsa/asoundlib.h>

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QtEndian>

namespace platform::ui {

namespace {

// Sounds of the factory floor last a second or two: a file far beyond that is no such sound.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// What the device is asked to keep queued, and how often the player hands it more.
constexpr unsigned kLatencyMicroseconds = 250000;
constexpr int kFeedIntervalMs = 20;

quint16 u16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

snd_pcm_format_t alsaFormat(WaveSound::Sample sample) {
    switch (sample) {
        case WaveSound::Sample::U8:
            return SND_PCM_FORMAT_U8;
        case WaveSound::Sample::S16:
            return SND_PCM_FORMAT_S16_LE;
        case WaveSound::Sample::S24:
            return SND_PCM_FORMAT_S24_3LE;
        case WaveSound::Sample::S32:
            return SND_PCM_FORMAT_S32_LE;
        case WaveSound::Sample::Float:
            return SND_PCM_FORMAT_FLOAT_LE;
        case WaveSound::Sample::Double:
            return SND_PCM_FORMAT_FLOAT64_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

snd_pcm_t* handle(void* pcm) {
    return static_cast<snd_pcm_t*>(pcm);
}

QString alsaError(int code) {
    return QString::fromLocal8Bit(snd_strerror(code));
}

}  // namespace

WaveSound WaveSound::parse(const QByteArray& bytes, QString* error) {
    WaveSound sound;
    auto refuse = [&](const QString& reason) {
        *error = reason;
        return WaveSound{};
    };
    error->clear();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return refuse(QStringLiteral("not a WAV file (no RIFF/WAVE header)"));
    bool haveFormat = false;
    bool haveData = false;
    int format = 0;
    int bits = 0;
    int blockAlign = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size() && !(haveFormat && haveData)) {
        const char* chunk = bytes.constData() + pos;
        const QByteArray id(chunk, 4);
        const qint64 declared = u32(chunk + 4);
        const qsizetype start = pos + 8;
        // A chunk cut short (a file still being written, a data size left at its maximum) ends
        // with the file.
        const qsizetype size = qsizetype(std::min<qint64>(declared, bytes.size() - start));
        if (id == "fmt ") {
            if (size < 16) return refuse(QStringLiteral("WAV format chunk too short"));
            const char* f = bytes.constData() + start;
            format = u16(f);
            sound.channels = u16(f + 2);
            sound.rate = int(u32(f + 4));
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            // WAVE_FORMAT_EXTENSIBLE: the sample format is the first two bytes of the subformat.
            if (format == 0xFFFE) {
                if (size < 40) return refuse(QStringLiteral("WAV extensible format chunk too short"));
                format = u16(f + 24);
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return refuse(QStringLiteral("WAV data before its format"));
            sound.data = bytes.mid(start, size);
            haveData = true;
        }
        pos = start + declared + (declared & 1);
    }
    if (!haveFormat) return refuse(QStringLiteral("WAV file without a format chunk"));
    if (!haveData) return refuse(QStringLiteral("WAV file without a data chunk"));
    if (format == 1 && bits == 8)
        sound.sample = Sample::U8;
    else if (format == 1 && bits == 16)
        sound.sample = Sample::S16;
    else if (format == 1 && bits == 24)
        sound.sample = Sample::S24;
    else if (format == 1 && bits == 32)
        sound.sample = Sample::S32;
    else if (format == 3 && bits == 32)
        sound.sample = Sample::Float;
    else if (format == 3 && bits == 64)
        sound.sample = Sample::Double;
    else
        return refuse(QStringLiteral("WAV sample format %1 with %2 bits is not played (PCM of 8, 16, 24 or "
                                     "32 bits, or floats of 32 or 64 bits)")
                          .arg(format)
                          .arg(bits));
    if (sound.channels < 1 || sound.channels > 8)
        return refuse(QStringLiteral("WAV file with %1 channels").arg(sound.channels));
    if (sound.rate < 1000 || sound.rate > 384000)
        return refuse(QStringLiteral("WAV file at %1 frames per second").arg(sound.rate));
    sound.frameSize = sound.channels * bits / 8;
    if (blockAlign != sound.frameSize)
        return refuse(QStringLiteral("WAV block size %1 does not fit %2 channels of %3 bits")
                          .arg(blockAlign)
                          .arg(sound.channels)
                          .arg(bits));
    sound.data.truncate(sound.data.size() - sound.data.size() % sound.frameSize);
    return sound;
}

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setInterval(kFeedIntervalMs);
    connect(timer_, &QTimer::timeout, this, &SoundPlayer::feed);
}

SoundPlayer::~SoundPlayer() {
    stop();
}

QString SoundPlayer::defaultDevice() {
    return QStringLiteral("default");
}

bool SoundPlayer::play(const QString& file, const QString& device) {
    stop();
    error_.clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read %1: %2").arg(file, f.errorString());
        return false;
    }
    if (f.size() > kMaxFileBytes) {
        error_ = QStringLiteral("%1 is too large for a sound (%2 bytes)").arg(file).arg(f.size());
        return false;
    }
    QString reason;
    sound_ = WaveSound::parse(f.readAll(), &reason);
    if (!reason.isEmpty()) {
        error_ = file + QStringLiteral(": ") + reason;
        return false;
    }
    if (sound_.frames() == 0) return true;  // a silent file: nothing to play

    const QByteArray name = (device.isEmpty() ? defaultDevice() : device).toLocal8Bit();
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, name.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        error_ = QStringLiteral("cannot open the sound device %1: %2")
                     .arg(QString::fromLocal8Bit(name), alsaError(rc));
        return false;
    }
    rc = snd_pcm_set_params(pcm, alsaFormat(sound_.sample), SND_PCM_ACCESS_RW_INTERLEAVED,
                            unsigned(sound_.channels), unsigned(sound_.rate), 1, kLatencyMicroseconds);
    if (rc < 0) {
        snd_pcm_close(pcm);
        error_ = QStringLiteral("the sound device %1 does not play %2 (%3 channels, %4 Hz): %5")
                     .arg(QString::fromLocal8Bit(name), file)
                     .arg(sound_.channels)
                     .arg(sound_.rate)
                     .arg(alsaError(rc));
        return false;
    }
    pcm_ = pcm;
    written_ = 0;
    draining_ = false;
    feed();
    if (pcm_) timer_->start();
    return error_.isEmpty();
}

// Hands the device the frames it takes now; once all are handed over, lets it play them out and
// then closes it.
void SoundPlayer::feed() {
    if (!pcm_) return;
    snd_pcm_t* pcm = handle(pcm_);
    if (draining_) {
        if (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING &&
            QDateTime::currentMSecsSinceEpoch() < drainDeadline_)
            return;
        stop();
        return;
    }
    while (written_ < sound_.frames()) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, sound_.data.constData() + written_ * sound_.frameSize,
                                                   snd_pcm_uframes_t(sound_.frames() - written_));
        if (n == -EAGAIN) return;  // the device is full: more on the next tick
        if (n < 0) {
            // An underrun (the event loop was busy for longer than the device's queue) or a
            // suspended device: the stream is prepared again and the sound goes on.
            if (snd_pcm_recover(pcm, int(n), 1) == 0) continue;
            fail(QStringLiteral("the sound device stopped: ") + alsaError(int(n)));
            return;
        }
        written_ += n;
    }
    // Everything is queued. A non-blocking drain starts the stream when it had not started yet
    // and returns at once; the device is closed when it has played the rest, or a second after
    // the sound should have ended.
    draining_ = true;
    drainDeadline_ = QDateTime::currentMSecsSinceEpoch() + sound_.frames() * 1000 / sound_.rate + 1000;
    const int rc = snd_pcm_drain(pcm);
    if (rc == 0 || snd_pcm_state(pcm) != SND_PCM_STATE_DRAINING) stop();
}

void SoundPlayer::fail(const QString& reason) {
    stop();
    error_ = reason;
}

void SoundPlayer::stop() {
    timer_->stop();
    if (pcm_) {
        snd_pcm_t* pcm = handle(pcm_);
        pcm_ = nullptr;
        // A sound cut short is dropped; one played out has nothing left to drop.
        if (snd_pcm_state(pcm) != SND_PCM_STATE_SETUP) snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }
    draining_ = false;
}

bool SoundPlayer::isPlaying() const {
    return pcm_ != nullptr;
}

}  // namespace platform::ui
