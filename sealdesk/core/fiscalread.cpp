/*
 * Reads an ESD's fiscal report through the device library. The library call is chosen by read
 * type, and the log file name is derived from the report file.
 */
#include "sealdesk/core/fiscalread.h"

#include <filesystem>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "sealapi/sealapi.h"

namespace seal::station {

std::string FiscalReportLogFile(const std::string& reportFile) {
    const std::filesystem::path path(reportFile);
    const std::string extension = path.extension().string();
    // The extension is cut off and added again after "_log": "rep.txt" has ".txt", giving "rep" +
    // "_log" + ".txt". With no extension, "_log" is simply appended.
    return reportFile.substr(0, reportFile.size() - extension.size()) + "_log" + extension;
}

int ReadFiscalReport(const std::string& serial, const TFiscalRead& read, const std::string& reportFile) {
    const std::string logFile = FiscalReportLogFile(reportFile);
    // The result stays -1, and the failure is logged, if read.type holds none of the listed
    // values.
    int result = -1;
    switch (read.type) {
        case FiscalReadType::All:
            result = ReadFiscalReportByZNo(serial.c_str(), 1, 9999, reportFile.c_str(), logFile.c_str());
            break;
        case FiscalReadType::ZToZ:
            result = ReadFiscalReportByZNo(serial.c_str(), read.fromZ, read.toZ, reportFile.c_str(), logFile.c_str());
            break;
        case FiscalReadType::DateToDate:
            result = ReadFiscalReportByDate(serial.c_str(), read.fromDate.c_str(), read.toDate.c_str(),
                                            reportFile.c_str(), logFile.c_str());
            break;
    }
    if (result != 0) {
        LogLine(Text("sReadFisRptFail"));
    }
    return result;
}

}  // namespace seal::station
