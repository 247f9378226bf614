#pragma once

// The library's copies of the two report windows: the e-report (records and
// totals per Z as plain text grids, each printed or saved as a workbook or a
// PDF) and the financial report (its lines, and "Print on ESD"). The data
// comes from the library's search.

class QWidget;

namespace seal::console {

void RunEReport(QWidget* parent);
void RunFinancialReport(QWidget* parent);

}  // namespace seal::console
