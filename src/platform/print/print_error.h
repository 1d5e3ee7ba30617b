#pragma once

#include <QString>

#include "platform/db/errors.h"

namespace platform::print {

// Where a print failed. The caller words its own message from the stage; the error keeps the
// system's code and text for the technical details.
enum class Stage {
    Resolve,   // the port name names no usable target (a Windows device name without a mapping,
               // a malformed socket:// or cups:// target, an empty name)
    Encoding,  // the text encoding asked for is not known on this computer
    Open,      // the port (file, device, FIFO, socket) or the text job could not be opened
    Write,     // the data did not get through: a write failed, or the printer reset or closed the
               // connection without taking the data (also found while closing a socket)
    Close,     // closing the port failed, or the text job could not be handed to the spooler
    // The spooler's steps for a raw job of a printer:
    OpenPrinter,  // no such destination, no current printer, or the scheduler cannot be reached
    AddJob,       // the scheduler refused to create the job
    Transfer,     // reading the file, or sending the document's bytes to the scheduler
    Schedule,     // the scheduler did not accept the finished document
};

// A short English name of the stage ("open", "write", "add job"...), for logs.
QString stageName(Stage stage);

// A print failure. code() is the system's error code: errno for files, devices and sockets
// (a getaddrinfo() code for a host name that does not resolve), the scheduler's status
// (cupsLastError(), an ipp_status_t) for the spooler stages, the text job and cups:// ports (the
// spooler's Transfer of a file that cannot be read carries errno), 0 for Resolve, Encoding and
// failures that have no system code. systemText() is the matching text (strerror(),
// cupsLastErrorString(), or a description). target() is the port, printer or file concerned.
// message() joins them in English for a technical log; it is not meant for a clerk.
class PrintError : public platform::Error {
public:
    PrintError(Stage stage, QString target, int code, QString systemText);

    Stage stage() const noexcept { return stage_; }
    const QString& target() const noexcept { return target_; }
    int code() const noexcept { return code_; }
    const QString& systemText() const noexcept { return systemText_; }

    // The same failure reported at another stage (the text job reports the spooler's steps as
    // its own open and close).
    PrintError atStage(Stage stage) const;

private:
    Stage stage_;
    QString target_;
    int code_;
    QString systemText_;
};

}  // namespace platform::print
