#pragma once

// Report lists as an .xlsx workbook, one sheet per list: texts as strings,
// whole numbers as numbers, money as numbers shown with two decimals.

#include <string>
#include <vector>

#include "sealdesk/reports/reporttable.h"

namespace seal::station::reports {

// Writes the workbook at path, each table as a sheet named after its title
// (or "SheetN" where the title cannot name a sheet): the captions in the
// first row, the rows below. False when the file cannot be written.
bool WriteXlsxReport(const std::string& path, const std::vector<ReportTable>& tables);

}  // namespace seal::station::reports
