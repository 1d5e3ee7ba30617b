#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::print {

// The print spooler on CUPS. Jobs are raw (CUPS_FORMAT_RAW): the bytes reach the printer as they
// are. The process has one "current printer", a CUPS destination: the default destination when
// first needed, changed by setCurrentPrinter() or selectPrinterContaining().
//
// Every function may be called from any thread, several at once; no event loop is needed. libcups
// keeps its scheduler connection per thread: before each use the calling thread is pointed at the
// configured server (setServer()), or at CUPS_SERVER when none is configured, or left at libcups'
// own default (client.conf, the local scheduler).
//
// Failures are PrintError with the spooler's stages:
//   OpenPrinter  no current printer, no such destination (cupsGetNamedDest() found none), or the
//                scheduler cannot be reached;
//   AddJob       cupsCreateDestJob() failed (for example a queue that rejects jobs);
//   Transfer     reading the file (code: errno), or cupsStartDestDocument()/cupsWriteRequestData();
//   Schedule     cupsFinishDestDocument() failed.
// CUPS failures carry cupsLastError() (never 0) and cupsLastErrorString(). A job created before a
// later step failed is cancelled.
class Spooler {
public:
    Spooler() = delete;

    // The scheduler to use ("/run/cups/cups.sock", "printhost:631"); empty: CUPS_SERVER or
    // libcups' default. Takes effect on every thread at its next spooler call.
    static void setServer(const QString& server);
    static QString server();

    // The destinations in the order CUPS lists them (by name), without instances.
    // PrintError(OpenPrinter) when the scheduler cannot be reached.
    static QStringList printers();

    // The current printer; at first use the default destination (empty when there is none).
    static QString currentPrinter();
    static void setCurrentPrinter(const QString& name);
    // Makes the first printer of printers() whose upper-cased name contains the upper-cased `part`
    // the current printer and returns true; when none does, the current printer stays and the
    // result is false.
    static bool selectPrinterContaining(const QString& part);
    // Forgets the current printer: the default destination is read again at next use.
    static void resetCurrentPrinter();

    // One raw job with `bytes` on `printer` (the current printer when empty), sent in one write.
    // Returns the job id.
    static int printRaw(const QString& printer, const QByteArray& bytes, const QString& title);

    // The file's bytes as one raw job of `printer` (the current printer when empty); the job is
    // named `title`, or the file's name when empty. Returns the job id.
    static int submitFile(const QString& path, const QString& printer = {}, const QString& title = {});
};

}  // namespace platform::print
