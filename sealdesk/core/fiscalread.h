#pragma once

// Reading of an ESD's fiscal report into a text file and its log file, by
// Z numbers or by dates.

#include <string>

namespace seal::station {

enum class FiscalReadType {
    All,         // Z 1 to 9999
    ZToZ,        // fromZ to toZ
    DateToDate,  // fromDate to toDate, "yyyymmdd"
};

struct TFiscalRead {
    FiscalReadType type = FiscalReadType::All;
    int fromZ = 1;
    int toZ = 9999;
    std::string fromDate;
    std::string toDate;
};

// The log file beside a report file: "_log" before the extension
// (rep.txt -> rep_log.txt; a name without extension gets it at the end).
std::string FiscalReportLogFile(const std::string& reportFile);

// ReadFiscalReportByZNo or ReadFiscalReportByDate into reportFile and its log
// file; the library's result (0 done). A failure logs "Read Fiscal Report Fail".
int ReadFiscalReport(const std::string& serial, const TFiscalRead& read, const std::string& reportFile);

}  // namespace seal::station
