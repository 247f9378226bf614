// Exports of the device services: status, clock, header, options, reports,
// the financial report, the 48-hour warning and the USB helpers. Each is the
// device call around the client operation of the same name.

#include <charconv>

#include "common/pubfunc.h"
#include "common/uihooks.h"
#include "devicelink/finrptrec.h"
#include "devicelink/hid/oxhiddevice.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "sealapi/consoleplugin.h"
#include "sealapi/devicecall.h"
#include "sealapi/deviceservices.h"
#include "sealapi/exportguard.h"
#include "sealapi/sealapi.h"

using namespace seal;

namespace {

// "yyyymmdd", or date zero for a text that is not a valid date.
EsdDateTime reportDate(const char* text) {
    const auto date = parseDateTime(DateTimeFormat::Date8, In(text));
    return date ? *date : EsdDateTime{};
}

// The fiscal report writes both files; a name that is empty or names no plain
// file is refused before the ESD spends minutes reading its memory.
bool reportFilesWritable(const std::string& reportFile, const std::string& logFile) {
    return mayWriteFile(reportFile) && mayWriteFile(logFile);
}

// Shared by GetESDStatus and ChkUsbDev: a null buffer fails without a device call, and the buffer
// is written only on success, so a failed read leaves it as it was.
int esdStatus(const char* esdNo, char* output) {
    if (output == nullptr) {
        return kResultNoReply;
    }
    std::string status;
    const int result = EsdStatusText(TrimmedSerial(esdNo), status);
    if (result == 0) {
        CopyOut(output, SEALAPI_STATUS_BUFFER, status);
    }
    return result;
}

// A decimal amount written with the library's separator; empty counts as 0.
double amount(const std::string& field, char separator) {
    // The library's separator is turned into '.' for from_chars: with ',' the field "12,50"
    // becomes "12.50" and gives 12.5.
    std::string text = field;
    for (char& c : text) {
        if (c == separator) {
            c = '.';
        }
    }
    // The empty check comes after the separator swap; an empty field gives 0 instead of an error.
    if (text.empty()) {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be consumed: "12.5x" or "12.5 " throws, and Guarded turns the throw
    // into the export's failure code.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("not a number: " + field);
    }
    return value;
}

std::int32_t wholeNumber(const std::string& field) {
    // An empty field counts as 0, as in amount.
    if (field.empty()) {
        return 0;
    }
    std::int32_t value = 0;
    // Text out of int32 range such as "99999999999" fails with result_out_of_range and throws like
    // any other bad field.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) {
        throw std::invalid_argument("not a whole number: " + field);
    }
    return value;
}

TFinRptRec financialRecord(const std::vector<std::string>& fields, char separator) {
    TFinRptRec record;
    // Fields 0 to 3 are copied as text, field 4 is the document count, amounts start at field 5
    // and VAT values at field 10; the caller must supply enough fields for both arrays.
    record.FromDateTime = fields[0];
    record.ToDateTime = fields[1];
    record.FromZNo = fields[2];
    record.ToZNo = fields[3];
    record.DocCount = wholeNumber(fields[4]);
    for (std::size_t i = 0; i < record.Amounts.size(); ++i) {
        record.Amounts[i] = amount(fields[5 + i], separator);
    }
    for (std::size_t i = 0; i < record.Vats.size(); ++i) {
        record.Vats[i] = amount(fields[10 + i], separator);
    }
    return record;
}

// One of the two report windows through the plugin; without it the library's
// hooks say what would have been shown, and why it was not.
int showReportWindow(int32_t (*SealConsolePlugin::*show)(), const char* caption) {
    std::string whyNot;
    const SealConsolePlugin* plugin = ConsolePlugin(whyNot);
    // show points at one of the plugin's function pointer members; it is called only when a plugin
    // is loaded, and the answer is 0 whether or not a window appeared.
    if (plugin == nullptr || (plugin->*show)() == SEAL_CONSOLE_NOT_SHOWN) {
        GetUiHooks()->inform(caption, caption, std::chrono::milliseconds(0));
    }
    return 0;
}

}  // namespace

extern "C" {

SEALAPI_API int32_t SEALAPI_CALL GetESDStatus(const char* esdNo, char* output) {
    return Guarded(kResultNoReply, [&] { return esdStatus(esdNo, output); });
}

SEALAPI_API int32_t SEALAPI_CALL GetEsdDateTime(const char* esdNo, char* output) {
    return Guarded(kResultNoReply, [&] {
        // A missing buffer fails before the ESD is asked.
        if (output == nullptr) {
            return kResultNoReply;
        }
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) {
            std::string clock;
            const int result = client.GetEsdDateTime(clock);
            if (result == 0) {
                // The clock text is cut to the status buffer size as well.
                CopyOut(output, SEALAPI_STATUS_BUFFER, clock);
            }
            return result;
        });
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetEsdDateTime(const char* esdNo, const char* dateTime) {
    return Guarded(kResultNoReply, [&] {
        // The date text goes to the device as given; no format check is made here.
        const std::string text = In(dateTime);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.SetEsdDateTime(text); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL WriteHeadInfo(const char* esdNo, const char* infoFile) {
    return Guarded(kResultNoReply, [&] {
        const std::string path = In(infoFile);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.WriteHeadInfo(path); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL WriteOptions(const char* esdNo, const char* options) {
    return Guarded(kResultNoReply, [&] {
        const std::string text = In(options);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.WriteOptions(text); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL PrintXReport(const char* esdNo, int32_t fromNo, int32_t toNo) {
    return Guarded(kResultNoReply, [&] {
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.PrintXReport(fromNo, toNo); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL ReprintZReportByDate(const char* esdNo, const char* fromDate, const char* toDate) {
    return Guarded(kResultNoReply, [&] {
        // Unparseable dates become date zero and are still sent to the device.
        const auto from = reportDate(fromDate);
        const auto to = reportDate(toDate);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.ReprintZReportByDate(from, to); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL ReprintZReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo) {
    return Guarded(kResultNoReply, [&] {
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.ReprintZReportByZNo(fromNo, toNo); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL PrintFiscalReportByDate(const char* esdNo, const char* fromDate, const char* toDate) {
    return Guarded(kResultNoReply, [&] {
        const auto from = reportDate(fromDate);
        const auto to = reportDate(toDate);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.PrintFiscalReportByDate(from, to); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL PrintFiscalReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo) {
    return Guarded(kResultNoReply, [&] {
        // The numbers go to the device as plain decimal text without padding: 7 becomes "7", not
        // "0007".
        const std::string from = std::to_string(fromNo);
        const std::string to = std::to_string(toNo);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.PrintFiscalReportByZNo(from, to); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL ReadFiscalReportByDate(const char* esdNo, const char* fromDate, const char* toDate,
                                                        const char* reportFile, const char* logFile) {
    return Guarded(kResultNoReply, [&] {
        const auto from = reportDate(fromDate);
        const auto to = reportDate(toDate);
        const std::string report = In(reportFile);
        const std::string log = In(logFile);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) {
            // A refused file name answers kResultNoReply in place of the client's read.
            return reportFilesWritable(report, log) ? client.ReadFiscalReportByDate(report, log, from, to)
                                                    : kResultNoReply;
        });
    });
}

SEALAPI_API int32_t SEALAPI_CALL ReadFiscalReportByZNo(const char* esdNo, int32_t fromNo, int32_t toNo,
                                                       const char* reportFile, const char* logFile) {
    return Guarded(kResultNoReply, [&] {
        const std::string from = std::to_string(fromNo);
        const std::string to = std::to_string(toNo);
        const std::string report = In(reportFile);
        const std::string log = In(logFile);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) {
            return reportFilesWritable(report, log) ? client.ReadFiscalReportByZNo(from, to, log, report)
                                                    : kResultNoReply;
        });
    });
}

SEALAPI_API int32_t SEALAPI_CALL Set48hZWarn(const char* esdNo, int32_t on) {
    return Guarded(kResultNoReply, [&] {
        // The on value is passed unchanged; nonzero values other than 1 are not normalized here.
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.Set48hZWarn(on); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetRefeed(const char* esdNo) {
    return Guarded(kResultNoReply,
                   [&] { return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.SetRefeed(); }); });
}

SEALAPI_API int32_t SEALAPI_CALL PrintFinancialReport(const char* esdNo, const char* report) {
    return Guarded(kResultNoReply, [&] {
        std::vector<std::string> fields;
        // Fields are split on ';' whatever the decimal separator; with fewer than 14 the call
        // fails before any parsing.
        SplitText(In(report), ";", fields);
        if (fields.size() < 14) {
            return kResultNoRecordFolders;  // the documented answer to a short report text
        }
        // Parsing happens before the device call, so a bad amount or count throws and fails the
        // export without touching the ESD.
        const TFinRptRec record = financialRecord(fields, CurrentSettings().decimalSeparator);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) { return client.PrintFinancialReport(record); });
    });
}

SEALAPI_API int32_t SEALAPI_CALL FinancialReport(void) {
    return Guarded(0, [] {
        // Always answers 0, also when neither the plugin nor its window is available.
        return showReportWindow(&SealConsolePlugin::showFinancialReport, "Financial report");
    });
}

SEALAPI_API int32_t SEALAPI_CALL PrintEReport(void) {
    return Guarded(0, [] {
        return showReportWindow(&SealConsolePlugin::showEReport, "E report");
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetUsbDevs(char* output) {
    return Guarded(0, [&] {
        std::string names;
        // Names are trimmed, blank ones dropped, and the rest joined by tabs: " A ", "" and "B"
        // give "A\tB".
        for (const auto& name : LibraryHidDevice().GetDeviceNames()) {
            const std::string_view trimmed = TrimBlanks(name);
            if (!trimmed.empty()) {
                names += (names.empty() ? "" : "\t") + std::string(trimmed);
            }
        }
        // A null buffer is skipped by CopyOut, and the call still answers 0.
        CopyOut(output, SEALAPI_USBDEVS_BUFFER, names);
        return 0;
    });
}

SEALAPI_API int32_t SEALAPI_CALL ChkUsbDev(const char* esdNo) {
    return Guarded(kResultNoReply, [&] {
        // The registration check uses the serial as given, while esdStatus trims it for the status
        // read.
        if (!Registry().Contains(ExactSerial(esdNo))) {
            return kResultNoReply;
        }
        // The status lands in a zeroed local buffer and is discarded; only the result code reaches
        // the caller.
        char status[SEALAPI_STATUS_BUFFER] = {};
        return esdStatus(esdNo, status);
    });
}

SEALAPI_API int32_t SEALAPI_CALL TestSendToUSB(const char* deviceName) {
    return Guarded(0, [&] {
        static constexpr std::uint8_t kProbe[] = {0x10, 0x10, 0x10};
        // The write's outcome is not looked at: the export answers 0 whether the write succeeds,
        // fails or throws.
        LibraryHidDevice().Write(In(deviceName), kProbe, sizeof kProbe);
        return 0;
    });
}

}  // extern "C"
