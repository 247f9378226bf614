/*
 * Renders a ReportList as an HTML table in a QTextDocument, then either prints it through a
 * preview dialog or writes it to PDF bytes in memory. Both paths call setUp first, which fixes A4
 * size, orientation, 10 mm margins and the document's page size. Row 0 becomes the header; in
 * later rows, a cell is right-aligned when its column's kind is not the text kind.
 */
#include "sealapi/console/listprintout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>

#include "sealapi/consoleabi.h"

namespace seal::console {
namespace {

void setUp(QPagedPaintDevice& device, bool landscape, QTextDocument& page) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // Laid out on the printable area at the resolution its fonts are measured in, so that a list of
    // many columns gets the whole width and the page's margins are the only ones.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // For example, at 96 dpi an A4 portrait page less 20 mm of margins is 190 mm wide, about 718
    // pixels.
    page.setPageSize(device.pageLayout().paintRectPixels(dpi).size());
    page.setDocumentMargin(0);
}

QString cellHtml(const char* tag, const QString& text, bool number) {
    // Cell text is HTML-escaped, so characters such as < or & in the data cannot form markup.
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(QLatin1String(tag), number ? QStringLiteral(" align=\"right\"") : QString(), text.toHtmlEscaped());
}

}  // namespace

void FillPrintout(QTextDocument& page, const QString& title, const ReportList& list) {
    QString html = QStringLiteral(
                       "<html><head><style>body { font-family: sans-serif; font-size: 7pt; } h1 { font-size: 12pt; } "
                       "th { background-color: #e0e0e0; font-weight: bold; } td { white-space: nowrap; }</style>"
                       "</head><body><h1>%1</h1>"
                       "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">")
                       .arg(title.toHtmlEscaped());
    for (qsizetype r = 0; r < list.rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < list.rows[r].size(); ++c) {
            // Columns beyond the end of kinds, and every header cell, stay left-aligned.
            const bool number = r > 0 && c < list.kinds.size() && list.kinds[c] != QLatin1String(SEAL_CELL_TEXT);
            html += cellHtml(r == 0 ? "th" : "td", list.rows[r][c], number);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    page.setHtml(html);
}

void PrintWithPreview(QTextDocument& page, bool landscape, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, landscape, page);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("printPreview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &page,
                     [&page](QPrinter* target) { page.print(target); });
    preview.exec();
}

QByteArray PdfBytes(QTextDocument& page, bool landscape) {
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The file is closed, its trailer written, when the writer ends.
        QPdfWriter writer(&pdf);
        setUp(writer, landscape, page);
        page.print(&writer);
    }
    // The bytes are read only after the writer has been destroyed, so the PDF is complete.
    return pdf.data();
}

}  // namespace seal::console
