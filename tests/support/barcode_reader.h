#pragma once

// Reading bar codes back from a label picture with the system's own readers, so that a test checks
// a picture by something that did not draw it.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What a bar code reader of the system reads in the picture (saved as PNG). `symbology` is zbar's
// name ("code128", "ean13", "qrcode"), or "datamatrix" for dmtxread. A reader that cannot run is a
// failure of the test with the reason in `why`.
inline bool readSymbol(const QImage& image, const QString& symbology, QString* read, QString* why) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/label.png";
    if (!image.save(path, "PNG")) {
        *why = "cannot write " + path;
        return false;
    }
    const bool dataMatrix = symbology == "datamatrix";
    const QString program = dataMatrix ? "dmtxread" : "zbarimg";
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        *why = program + " not found (Debian package " + (dataMatrix ? "dmtx-utils" : "zbar-tools") +
               "; scripts/deps installs it)";
        return false;
    }
    // zbarimg: only the symbology asked for; a QR code's bytes as they are, not guessed into a charset
    QStringList arguments{"--nodbus", "-q", "--raw", "-Sdisable", "-S" + symbology + ".enable"};
    if (symbology == "qrcode") arguments << "-Sbinary";
    if (dataMatrix) arguments.clear();
    arguments << path;
    QProcess process;
    process.start(found, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        *why = program + " did not finish";
        return false;
    }
    *read = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    *why = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return true;
}
