#pragma once

// Shared by the spooler and the text print job; not part of the platform's interface.

#include <QByteArray>
#include <QString>

#include <cups/cups.h>

#include <functional>

namespace platform::print::detail {

// Points the calling thread's libcups at the configured scheduler (see Spooler::setServer).
void useConfiguredServer();

// cupsLastError() of this thread, or `fallback` when libcups left it at success.
int cupsCode(ipp_status_t fallback = IPP_STATUS_ERROR_INTERNAL);
QString cupsText();

// A CUPS destination and its capabilities, looked up for one job.
class Destination {
public:
    // Looks `printer` up (the current printer when empty). PrintError(OpenPrinter) when there is
    // none or the scheduler cannot be reached.
    explicit Destination(const QString& printer);
    ~Destination();
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    const QString& name() const { return name_; }
    cups_dest_t* dest() const { return dest_; }
    cups_dinfo_t* info() const { return info_; }

    // Creates a job, sends the document that `content` returns (called after the job exists, so
    // that reading a file fails at the Transfer stage) in `format`, and finishes it. Returns the
    // job id. PrintError(AddJob / Transfer / Schedule); a job left behind by a failure is cancelled.
    int submit(const QString& title, const char* format, const std::function<QByteArray()>& content);

private:
    QString name_;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace platform::print::detail
