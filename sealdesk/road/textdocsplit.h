#pragma once

// Splitting a matched invoice file into the A working file (the document
// body the ESD signs) and the E working file (its checked E data as the
// 22-field short line).

#include <span>
#include <string>

#include "common/erule.h"
#include "sealdesk/core/signrules.h"
#include "sealdesk/core/stationview.h"

namespace seal::station {

// Result code of an E data with too few items, and of an invoice without E data.
inline constexpr std::string_view kSplitTooFewItems = "000 000 006";
inline constexpr std::string_view kSplitNoSignal = "000 000 007";

struct TSplitResult {
    bool ok = false;
    // A result code of the E check, or one of the two above; "000 000 000"
    // also when the split failed without a code of its own.
    std::string code{kERuleValid};
    // The text shown for the failure; empty when none was shown.
    std::string message;
    // The E record written to the E working file (when ok).
    TeFileRec record;
};

struct TSplitEnvironment {
    std::string tempFolder;                          // the station's Temp folder
    std::span<const std::string> custTinExceptions;  // CheckCustTINExcept
    StationView& view;
};

// Converts the invoice from the rule's code page to CP1253 (through a
// temporary file in the Temp folder, removed again), cuts it by the rule,
// writes the filtered body to aFile (no file when nothing is left) and, when
// the E data has its 17 items and passes the check, the short line to eFile.
// ok only when eFile was written. Failures are reported as the station does:
// no E data, too few items and a failed check as a tray balloon, a hexadecimal
// signal that is not byte pairs as a log line, an E working file that cannot
// be written with the station's message display.
TSplitResult SplitTextDocument(const std::string& invoicePath, const std::string& aFile, const std::string& eFile,
                               const TTextRule& rule, const TSplitEnvironment& environment);

// The E data of a document handed over already split (through the station's
// API) has its items separated by this.
inline constexpr std::string_view kApiEDataSeparator = ";";

// As SplitTextDocument for a document already split: the invoice file holds
// the body in CP1253 (filtered as a cut body is), eData the E data items.
TSplitResult SplitApiDocument(const std::string& invoicePath, std::string_view eData, const std::string& aFile,
                              const std::string& eFile, const TSplitEnvironment& environment);

}  // namespace seal::station
