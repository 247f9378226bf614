#pragma once

// The financial report with the station's captions (UTF-8). The command line
// prints it as lines, the window fills its report template with it.

#include "common/finreport.h"
#include "platform/datetime.h"

namespace seal::station::reports {

FinRptSheet FinReportFor(const FinRptSummary& summary, const LocalDateTime& today);

}  // namespace seal::station::reports
