#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "platform/ui/sound_player.h"

using platform::ui::SoundPlayer;
using platform::ui::WaveSound;

namespace {

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray chunk(const QByteArray& id, const QByteArray& body, qint64 declared = -1) {
    QByteArray c = id + le32(quint32(declared < 0 ? body.size() : declared)) + body;
    if (body.size() % 2) c += '\0';
    return c;
}
QByteArray fmt(int format, int channels, int rate, int bits, int blockAlign = -1) {
    const int align = blockAlign < 0 ? channels * bits / 8 : blockAlign;
    return chunk("fmt ", le16(quint16(format)) + le16(quint16(channels)) + le32(quint32(rate)) +
                             le32(quint32(rate * align)) + le16(quint16(align)) + le16(quint16(bits)));
}
QByteArray riff(const QByteArray& chunks) {
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}
// Samples that are not all alike, so that a shifted or cut copy shows.
QByteArray samples(int bytes) {
    QByteArray data;
    for (int i = 0; i < bytes; ++i) data += char((i * 37 + i / 256) & 0xff);
    return data;
}

}  // namespace

// The player of the operators' sounds: which WAV files it reads, and the samples that reach the
// sound device. The device here is ALSA's "file" device, which writes what it is given to a file.
class TstSoundPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }
    QString fileDevice(const QString& output) { return QStringLiteral("file:'%1',raw").arg(output); }

private slots:
    void readsWaveFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");  // what the refusal says; empty: played
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("data");
        const QByteArray d = samples(480);
        QTest::newRow("16-bit mono") << riff(fmt(1, 1, 8000, 16) + chunk("data", d)) << "" << 1 << 8000 << d;
        QTest::newRow("8-bit stereo")
            << riff(fmt(1, 2, 22050, 8) + chunk("data", d)) << "" << 2 << 22050 << d;
        QTest::newRow("24-bit mono") << riff(fmt(1, 1, 48000, 24) + chunk("data", d)) << "" << 1 << 48000
                                     << d;
        QTest::newRow("32-bit floats, stereo")
            << riff(fmt(3, 2, 44100, 32) + chunk("data", d)) << "" << 2 << 44100 << d;
        QByteArray extensible = le16(0xFFFE) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16) +
                                le16(22) + le16(16) + le32(3) + le16(1) + QByteArray(14, '\x01');
        QTest::newRow("extensible PCM")
            << riff(chunk("fmt ", extensible) + chunk("data", d)) << "" << 2 << 44100 << d;
        QTest::newRow("other chunks first, one of odd size")
            << riff(chunk("LIST", "INFOabc") + fmt(1, 1, 8000, 16) + chunk("fact", le32(240)) +
                    chunk("data", d))
            << "" << 1 << 8000 << d;
        QTest::newRow("data cut short: what is there")
            << riff(fmt(1, 1, 8000, 16) + "data" + le32(100000) + d) << "" << 1 << 8000 << d;
        QTest::newRow("a partial frame at the end is left out")
            << riff(fmt(1, 2, 8000, 16) + chunk("data", d + "xy")) << "" << 2 << 8000 << d;
        QTest::newRow("silent") << riff(fmt(1, 1, 8000, 16) + chunk("data", {})) << "" << 1 << 8000
                                << QByteArray();
        QTest::newRow("not a WAV file")
            << QByteArray("ID3\x03 an mp3 file", 17) << "not a WAV file" << 0 << 0 << QByteArray();
        QTest::newRow("compressed samples (ADPCM)")
            << riff(fmt(2, 1, 8000, 4, 256) + chunk("data", d)) << "WAV sample format 2 with 4 bits" << 0 << 0
            << QByteArray();
        QTest::newRow("no data") << riff(fmt(1, 1, 8000, 16)) << "without a data chunk" << 0 << 0
                                 << QByteArray();
        QTest::newRow("data before its format") << riff(chunk("data", d) + fmt(1, 1, 8000, 16))
                                                << "data before its format" << 0 << 0 << QByteArray();
        QTest::newRow("block size that does not fit")
            << riff(fmt(1, 2, 8000, 16, 3) + chunk("data", d)) << "block size 3" << 0 << 0 << QByteArray();
        QTest::newRow("no channels") << riff(fmt(1, 0, 8000, 16, 0) + chunk("data", d)) << "0 channels" << 0
                                     << 0 << QByteArray();
    }
    void readsWaveFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(QByteArray, data);
        QString reason;
        const WaveSound sound = WaveSound::parse(bytes, &reason);
        if (!error.isEmpty()) {
            QVERIFY2(reason.contains(error), qPrintable(reason));
            return;
        }
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(sound.channels, channels);
        QCOMPARE(sound.rate, rate);
        QCOMPARE(sound.data, data);
    }

    // The file's samples, and only them, reach the device, whatever their format.
    void playsTheSamplesOnTheDevice_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("16-bit mono") << fmt(1, 1, 8000, 16);
        QTest::newRow("16-bit stereo at 44.1 kHz") << fmt(1, 2, 44100, 16);
        QTest::newRow("8-bit mono") << fmt(1, 1, 11025, 8);
        QTest::newRow("24-bit stereo") << fmt(1, 2, 48000, 24);
    }
    void playsTheSamplesOnTheDevice() {
        QFETCH(QByteArray, format);
        const QByteArray data = samples(6 * 44100);  // a second and a half and more
        const QString file = write(QStringLiteral("sound.wav"), riff(format + chunk("data", data)));
        QVERIFY(!file.isEmpty());
        const QString output = dir.filePath(QStringLiteral("%1.raw").arg(QTest::currentDataTag()));
        SoundPlayer player;
        QVERIFY2(player.play(file, fileDevice(output)), qPrintable(player.error()));
        QTRY_VERIFY(!player.isPlaying());
        QVERIFY2(player.error().isEmpty(), qPrintable(player.error()));
        QFile played(output);
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), data);
    }

    void refusesWhatItCannotPlay_data() {
        QTest::addColumn<QString>("file");  // in the temporary folder; "-": missing
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("device");  // "-": the file device
        QTest::addColumn<QString>("error");
        const QByteArray good = riff(fmt(1, 1, 8000, 16) + chunk("data", samples(1600)));
        QTest::newRow("missing file") << "-" << QByteArray() << "-"
                                      << "cannot read";
        QTest::newRow("not a WAV file") << "erro.mp3" << QByteArray("ID3\x03 an mp3 file", 17) << "-"
                                        << "not a WAV file";
        QTest::newRow("a device that does not exist") << "erro.wav" << good << "kavro_no_such_device"
                                                      << "cannot open the sound device kavro_no_such_device";
    }
    void refusesWhatItCannotPlay() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, device);
        QFETCH(QString, error);
        const QString path =
            file == QLatin1String("-") ? dir.filePath(QStringLiteral("missing.wav")) : write(file, bytes);
        QVERIFY(!path.isEmpty());
        const QString output = dir.filePath(QStringLiteral("refused.raw"));
        SoundPlayer player;
        QVERIFY(!player.play(path, device == QLatin1String("-") ? fileDevice(output) : device));
        QVERIFY2(player.error().contains(error), qPrintable(player.error()));
        QVERIFY(!player.isPlaying());
        QVERIFY(!QFile::exists(output));
    }
};

QTEST_GUILESS_MAIN(TstSoundPlayer)
#include "tst_sound_player.moc"
