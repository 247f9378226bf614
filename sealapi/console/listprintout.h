#pragma once

// A report list of the library's windows on paper: its title and its grid as
// a page, shown in the print preview (from which it is printed) or made into
// a PDF. A4 with 10 mm margins, landscape for a list of many columns.

#include <QByteArray>
#include <QString>

#include "sealapi/console/pluginhost.h"

class QTextDocument;
class QWidget;

namespace seal::console {

// The title, then a table of the list's captions and rows; numbers to the right.
void FillPrintout(QTextDocument& page, const QString& title, const ReportList& list);

void PrintWithPreview(QTextDocument& page, bool landscape, QWidget* parent);

// The page as a PDF file's bytes.
QByteArray PdfBytes(QTextDocument& page, bool landscape);

}  // namespace seal::console
