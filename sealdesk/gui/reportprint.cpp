#include "sealdesk/gui/reportprint.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>

#include "platform/files.h"

namespace seal::gui {
namespace {

void setUp(QPrinter& printer, bool landscape, QTextDocument& page) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // Laid out on the printable area at the resolution its fonts are measured in, so that a list of
    // many columns gets the whole width and the printer's margins are the only ones.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    page.setPageSize(printer.pageLayout().paintRectPixels(dpi).size());
    page.setDocumentMargin(0);
}

}  // namespace

std::string ReportTemplatePath(const std::string& home, const std::string& name) { return home + "Data/" + name; }

std::optional<QString> FilledReport(const std::string& path, const station::reports::TemplateValues& values,
                                    const std::vector<station::reports::TemplateValues>& rows) {
    const auto page = readFileBytes(path);
    if (!page) {
        return std::nullopt;
    }
    return QString::fromStdString(station::reports::FillTemplate(*page, values, rows));
}

void PrintWithPreview(QTextDocument& page, bool landscape, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, landscape, page);
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &page,
                     [&page](QPrinter* target) { page.print(target); });
    preview.exec();
}

bool WritePdf(QTextDocument& page, bool landscape, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setUp(printer, landscape, page);
    // The printer says nothing when it cannot write: a file that is there afterwards is the proof.
    QFile::remove(path);
    page.print(&printer);
    return QFileInfo(path).size() > 0;
}

void OpenTemplateForEditing(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace seal::gui
