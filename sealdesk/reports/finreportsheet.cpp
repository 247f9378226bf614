/*
 * Builds the financial report sheet, passing Caption so its texts come out in UTF-8.
 */
#include "sealdesk/reports/finreportsheet.h"

#include "sealdesk/reports/reporttable.h"

namespace seal::station::reports {

FinRptSheet FinReportFor(const FinRptSummary& summary, const LocalDateTime& today) {
    return FinRptSheetFor(summary, today, [](std::string_view name) { return Caption(name); });
}

}  // namespace seal::station::reports
