#pragma once

// The two report windows' data, searched in the library (its record folder,
// its log, its ESD) and handed to the window plugin as text grids.

#include "sealapi/consoleabi.h"

namespace seal {

void ConsoleEReport(const SealReportQuery& query, SealRowSink sink, void* ctx);
int32_t ConsoleFinReport(const SealReportQuery& query, bool print, SealRowSink sink, void* ctx);

}  // namespace seal
