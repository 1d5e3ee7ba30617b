#include "platform/print/text_job.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>
#include <optional>

#include "platform/print/print_error.h"
#include "platform/print/spooler_p.h"

namespace platform::print {

namespace {

constexpr qreal kMinimumMarginMm = 10.0;
constexpr qreal kPointSize = 10.0;
constexpr int kTabWidth = 8;

// The printer's default media and its margins (at least the minimum), A4 when it has none.
QPageLayout pageLayoutOf(const detail::Destination& destination) {
    cups_size_t size{};
    QPageSize pageSize(QPageSize::A4);
    QMarginsF margins(kMinimumMarginMm, kMinimumMarginMm, kMinimumMarginMm, kMinimumMarginMm);
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, destination.dest(), destination.info(),
                                CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
        size.width > 0 && size.length > 0) {
        // CUPS gives hundredths of millimetres.
        pageSize = QPageSize(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter,
                             QString(), QPageSize::FuzzyMatch);
        margins = QMarginsF(
            qMax(kMinimumMarginMm, size.left / 100.0), qMax(kMinimumMarginMm, size.top / 100.0),
            qMax(kMinimumMarginMm, size.right / 100.0), qMax(kMinimumMarginMm, size.bottom / 100.0));
    }
    return QPageLayout(pageSize, QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

QString expandTabs(const QString& line) {
    if (!line.contains(QLatin1Char('\t'))) return line;
    QString expanded;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            expanded += QString(kTabWidth - expanded.size() % kTabWidth, QLatin1Char(' '));
        else
            expanded += c;
    }
    return expanded;
}

// Pieces of at most `columns` characters (never splitting a surrogate pair); an empty line is one
// empty piece.
QStringList wrap(const QString& line, int columns) {
    QStringList pieces;
    qsizetype at = 0;
    do {
        qsizetype length = qMin<qsizetype>(columns, line.size() - at);
        if (length > 1 && at + length < line.size() && line.at(at + length - 1).isHighSurrogate()) --length;
        pieces.append(line.mid(at, length));
        at += length;
    } while (at < line.size());
    return pieces;
}

[[noreturn]] void failDrawing(const QString& printer, const QString& why) {
    throw PrintError(Stage::Write, printer, 0, why);
}

QByteArray drawPages(const QString& text, const QPageLayout& layout, const QString& title,
                     const QString& printer) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setResolution(300);
        if (!writer.setPageLayout(layout))
            failDrawing(printer, QStringLiteral("the page layout was refused"));

        QPainter painter;
        if (!painter.begin(&writer)) failDrawing(printer, QStringLiteral("cannot start drawing the pages"));
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPointSizeF(kPointSize);
        painter.setFont(font);
        const QFontMetricsF metrics(painter.font(), &writer);
        const qreal lineHeight = metrics.lineSpacing();
        const qreal pageHeight = writer.height();
        const int columns =
            qMax(1, int(std::floor(writer.width() / metrics.horizontalAdvance(QLatin1Char('M')))));

        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
        QStringList lines = text.split(lineBreak);
        if (lines.size() > 1 && lines.constLast().isEmpty()) lines.removeLast();

        qreal y = 0;
        bool pageHasLines = false;
        const auto newPage = [&] {
            if (!writer.newPage()) failDrawing(printer, QStringLiteral("cannot start a new page"));
            y = 0;
            pageHasLines = false;
        };
        for (const QString& line : lines) {
            const QStringList pages = line.split(QLatin1Char('\f'));
            for (qsizetype p = 0; p < pages.size(); ++p) {
                if (p > 0 && pageHasLines) newPage();  // a form feed on an empty page adds no blank page
                if (pages.size() > 1 && pages.at(p).isEmpty()) continue;
                for (const QString& piece : wrap(expandTabs(pages.at(p)), columns)) {
                    if (pageHasLines && y + lineHeight > pageHeight) newPage();
                    painter.drawText(QPointF(0, y + metrics.ascent()), piece);
                    y += lineHeight;
                    pageHasLines = true;
                }
            }
        }
        if (!painter.end()) failDrawing(printer, QStringLiteral("cannot finish the pages"));
    }
    const QByteArray pdf = buffer.data();
    if (!pdf.startsWith("%PDF-")) failDrawing(printer, QStringLiteral("no document was produced"));
    return pdf;
}

}  // namespace

int printTextJob(const QString& printer, const QString& text, const QString& title) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw PrintError(Stage::Open, printer, 0, QStringLiteral("a text print job needs a QGuiApplication"));
    std::optional<detail::Destination> destination;
    try {
        destination.emplace(printer);
    } catch (const PrintError& error) {
        throw error.atStage(Stage::Open);
    }
    const QString jobTitle = title.isEmpty() ? QStringLiteral("Text") : title;
    const QByteArray pdf = drawPages(text, pageLayoutOf(*destination), jobTitle, destination->name());
    try {
        return destination->submit(jobTitle, CUPS_FORMAT_PDF, [&pdf] { return pdf; });
    } catch (const PrintError& error) {
        throw error.atStage(Stage::Close);
    }
}

}  // namespace platform::print
