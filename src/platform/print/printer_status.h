#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::print {

// A condition in which a label printer takes data but prints nothing.
enum class PrinterCondition {
    PaperOut,
    RibbonOut,
    HeadOpen,
    Paused,
};

// What a ZPL label printer says of itself when asked for its host status (~HS).
//
// The answer is three strings, each <STX> ... <ETX><CR><LF>, of comma-separated fields (Zebra,
// "ZPL II Programming Guide", command ~HS "Host Status Return"; the same fields in the Zebra
// Programming Guide's SGD command device.host_status). The fields read here:
//   string 1 "aaa,b,c,dddd,eee,f,g,h,iii,j,k,l":  b (2nd field) paper out flag, c (3rd) pause flag
//   string 2 "mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www":  o (3rd field) head up flag, p (4th) ribbon out flag
// A flag is "1" when the condition holds. String 3 (password, static RAM) is not read.
// The same guide says that newer printers may not answer ~HS at all while out of paper or
// ribbon, with the head open or too hot: such a printer's status is unknown, not "ready".
struct PrinterStatus {
    bool known = false;  // the printer answered with a readable status
    bool paperOut = false;
    bool ribbonOut = false;
    bool headOpen = false;
    bool paused = false;
    // Why the status is unknown, in English for a technical log ("no answer within 1500 ms",
    // "connection refused", "unreadable answer"); empty when known.
    QString failure;
    QByteArray answer;  // the bytes received, for logs

    // The conditions that hold, in the order PaperOut, RibbonOut, HeadOpen, Paused; empty when the
    // printer can print or the status is unknown.
    QList<PrinterCondition> conditions() const;
};

// The condition in the words a plant's operator uses ("sem papel", "sem fita", "cabeça aberta",
// "em pausa").
QString conditionText(PrinterCondition condition);

// Reads a host status answer. Anything but two readable strings with the four flags (0 or 1) is
// an unknown status.
PrinterStatus parseHostStatus(const QByteArray& answer);

// Connects to a network label printer (raw TCP, usually port 9100), sends "~HS" and reads its
// answer until the three strings have come, the printer closes, or timeoutMs has passed since the
// call (connecting included). No answer, a refused connection, a host that does not resolve or an
// unreadable answer give an unknown status; nothing is thrown. Blocking POSIX calls only: any
// thread may call it at any time, without an event loop.
PrinterStatus queryHostStatus(const QString& host, quint16 port, int timeoutMs);

}  // namespace platform::print
