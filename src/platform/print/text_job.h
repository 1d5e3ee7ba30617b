#pragma once

#include <QString>

namespace platform::print {

// Prints `text` as lines of text on `printer` (the spooler's current printer when empty): the
// printer's own driver draws the pages, nothing is sent raw. Returns the CUPS job id.
//
// Pages: the printer's default media (A4 when the printer does not say), margins of at least
// 10 mm, a 10 pt monospace font. Lines break at "\r\n", "\n" and "\r" (a break at the very end
// adds no empty line), a form feed starts a new page, tabs stop every 8 columns, a line wider
// than the page continues on the next line, and a new page starts when one is full.
//
// How: the pages are drawn with QPainter into a PDF document in memory (QPdfWriter) and handed to
// the spooler as one job in "application/pdf", which CUPS converts for the printer. This is what a
// QPrinter on a CUPS printer does internally, but QPrinter's CUPS engine ignores the spooler's
// answer (a refused job would look printed) and its construction loads the print-support plugin
// through an unguarded global and reads the default printer on the calling thread; doing both
// steps here reports every failure and keeps the job safe on worker threads.
//
// Threads: any thread may call it, several at once, without an event loop: QPainter may paint in
// threads other than the GUI thread onto printer and image devices (Qt: "Thread-Support in Qt
// Modules", Painting in Threads), and text rendering uses fontconfig/FreeType. A QGuiApplication
// (QApplication) must exist, for the font database.
//
// Failures (PrintError), reported as a port's would be:
//   Open   no QGuiApplication; no current printer / no such printer / scheduler unreachable
//          (CUPS code and text);
//   Write  the pages could not be drawn;
//   Close  the spooler did not take the job (creating it, sending the document or finishing it;
//          CUPS code and text).
int printTextJob(const QString& printer, const QString& text, const QString& title = {});

}  // namespace platform::print
