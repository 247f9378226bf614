#pragma once

// The e-report's two lists as report tables, the same for the command line
// and the window: the record list (the E record's fields in file order, then
// its file) and the totals per Z closed by the grand total row.

#include <vector>

#include "common/ereport.h"
#include "sealdesk/reports/reporttable.h"

namespace seal::station::reports {

// Titled seRptTitle; daily numbers as whole numbers, amounts as money.
ReportTable ERecordTable(const TERptList& list);

// Titled seTotalRptTitle: Z, its highest daily number, the ten sums; the last
// row is the grand total, captioned seRptTotalCap.
ReportTable ETotalTable(const std::vector<ERptZTotal>& totals);

// The field names of the two tables' columns, in order ("vatRegNoIssuer", ...,
// "eFile"; "zno", ..., "recordGt"): the report templates' variables.
std::vector<std::string> ERecordFields();
std::vector<std::string> ETotalFields();

}  // namespace seal::station::reports
