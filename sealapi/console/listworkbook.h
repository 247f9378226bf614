#pragma once

// A report list of the library's windows as an .xlsx workbook of one sheet,
// named after the list's title where a sheet can bear it: the captions in the
// first row, then the rows, texts as strings, whole numbers as numbers and
// amounts as numbers shown with two decimals.

#include <QByteArray>
#include <QString>

#include <optional>

#include "sealapi/console/pluginhost.h"

namespace seal::console {

// The workbook file's bytes; nothing when it could not be made.
std::optional<QByteArray> WorkbookBytes(const QString& title, const ReportList& list);

}  // namespace seal::console
