/*
 * Wraps each export of the device library in one lambda taking a serial, a text and an output
 * buffer, so a caller can put the same three arguments to all of them. Each entry also records the
 * size of output buffer that export needs, or 0 when it writes none. Numbers and flags are fixed
 * inside each lambda, so only the strings and the buffer vary. The hostile-input test walks this
 * table and runs each entry in a forked child against a simulated ESD.
 */
#include "tests/sealapi/exportcalls.h"

#include "sealapi/sealapi.h"

namespace seal::test {

// A function-local static, built once on first use; the reference stays valid for the life of the
// program, so callers may keep pointers to its entries, as the hostile test does when it merges
// this table with the leaf-library exports.
const std::vector<ExportCall>& EveryExport() {
    // The text fills every string parameter at once, even pairs such as a from-date and a to-date.
    // Exports that return nothing use the comma operator, as in SetDecimalSeperator(t), 0, so
    // every lambda yields an int. The outputSize values are the documented buffer constants:
    // runInChild allocates that many bytes and then 256 guard bytes, and reports any change to the
    // guard as a write past the buffer. A size of 0 makes the whole buffer guard.
    static const std::vector<ExportCall> calls = {
        {"CreateCommObj", [](auto, auto, auto) { return CreateCommObj(); }, 0},
        {"FreeCommObj", [](auto, auto, auto) { return FreeCommObj(); }, 0},
        {"SetSignParam", [](auto, auto t, auto) { return SetSignParam(t, t, t); }, 0},
        {"SetSignParamEx", [](auto, auto t, auto) { return SetSignParamEx(t, t, t, t); }, 0},
        {"SetTestMode", [](auto, auto, auto) { return SetTestMode(1); }, 0},
        {"SetDecimalSeperator", [](auto, auto t, auto) { return SetDecimalSeperator(t), 0; }, 0},
        {"SetResStr", [](auto, auto t, auto) { return SetResStr(t, t), 0; }, 0},
        {"SetUncheckCustomerTIN", [](auto, auto t, auto) { return SetUncheckCustomerTIN(t); }, 0},
        {"SetPopDlgFlg", [](auto s, auto, auto) { return SetPopDlgFlg(s, 1); }, 0},
        {"SetSyncDtFlg", [](auto s, auto, auto) { return SetSyncDtFlg(s, 1); }, 0},
        {"SetLastSendZNo", [](auto s, auto, auto) { return SetLastSendZNo(s, 1); }, 0},
        {"GetRecv", [](auto, auto, auto) { return GetRecv(0); }, 0},
        {"SetLangFile", [](auto, auto t, auto) { return SetLangFile(t); }, 0},
        {"GetPopupControl", [](auto s, auto t, auto) { return GetPopupControl(s, t); }, 0},
        {"GetEsdInfo", [](auto s, auto t, auto) { return GetEsdInfo(s, t); }, 0},
        {"GetSign", [](auto s, auto t, auto o) { return GetSign(s, t, t, 0, o); }, SEALAPI_SIGN_BUFFER},
        {"GetSignEx", [](auto s, auto t, auto o) { return GetSignEx(s, t, t, 0, o); }, SEALAPI_SIGN_BUFFER},
        {"PrintZReport", [](auto s, auto t, auto) { return PrintZReport(s, t); }, 0},
        {"PrintZReportEx", [](auto s, auto t, auto) { return PrintZReportEx(s, t); }, 0},
        {"SendSFileToServer", [](auto s, auto t, auto) { return SendSFileToServer(s, t, t, t); }, 0},
        {"Refeed", [](auto s, auto, auto) { return Refeed(s); }, 0},
        {"GetLostZReport", [](auto s, auto, auto o) { return GetLostZReport(s, 1, o); }, SEALAPI_LOST_BUFFER},
        {"GetLostBFile", [](auto s, auto, auto o) { return GetLostBFile(s, 1, o); }, SEALAPI_LOST_BUFFER},
        {"GetLostZReportEx", [](auto s, auto, auto) { return GetLostZReportEx(s, 1); }, 0},
        {"CheckLostZReport", [](auto s, auto, auto) { return CheckLostZReport(s); }, 0},
        {"GetLostBFileEx", [](auto s, auto, auto) { return GetLostBFileEx(s); }, 0},
        {"GetESDStatus", [](auto s, auto, auto o) { return GetESDStatus(s, o); }, SEALAPI_STATUS_BUFFER},
        {"GetEsdDateTime", [](auto s, auto, auto o) { return GetEsdDateTime(s, o); }, SEALAPI_STATUS_BUFFER},
        {"SetEsdDateTime", [](auto s, auto t, auto) { return SetEsdDateTime(s, t); }, 0},
        {"WriteHeadInfo", [](auto s, auto t, auto) { return WriteHeadInfo(s, t); }, 0},
        {"WriteOptions", [](auto s, auto t, auto) { return WriteOptions(s, t); }, 0},
        {"PrintXReport", [](auto s, auto, auto) { return PrintXReport(s, 1, 9999); }, 0},
        {"ReprintZReportByDate", [](auto s, auto t, auto) { return ReprintZReportByDate(s, t, t); }, 0},
        {"ReprintZReportByZNo", [](auto s, auto, auto) { return ReprintZReportByZNo(s, 1, 1); }, 0},
        {"PrintFiscalReportByDate", [](auto s, auto t, auto) { return PrintFiscalReportByDate(s, t, t); }, 0},
        {"PrintFiscalReportByZNo", [](auto s, auto, auto) { return PrintFiscalReportByZNo(s, 1, 1); }, 0},
        {"ReadFiscalReportByDate", [](auto s, auto t, auto) { return ReadFiscalReportByDate(s, t, t, t, t); }, 0},
        {"ReadFiscalReportByZNo", [](auto s, auto t, auto) { return ReadFiscalReportByZNo(s, 1, 1, t, t); }, 0},
        {"Set48hZWarn", [](auto s, auto, auto) { return Set48hZWarn(s, 1); }, 0},
        {"SetRefeed", [](auto s, auto, auto) { return SetRefeed(s); }, 0},
        {"PrintFinancialReport", [](auto s, auto t, auto) { return PrintFinancialReport(s, t); }, 0},
        {"FinancialReport", [](auto, auto, auto) { return FinancialReport(); }, 0},
        {"PrintEReport", [](auto, auto, auto) { return PrintEReport(); }, 0},
        {"GetUsbDevs", [](auto, auto, auto o) { return GetUsbDevs(o); }, SEALAPI_USBDEVS_BUFFER},
        {"ChkUsbDev", [](auto s, auto, auto) { return ChkUsbDev(s); }, 0},
        {"TestSendToUSB", [](auto, auto t, auto) { return TestSendToUSB(t); }, 0},
        {"SetCommParam", [](auto s, auto t, auto) { return SetCommParam(s, t, 5001, t, 0); }, 0},
    };
    // SetCommParam stays the final entry: it is the one call that registers a serial, with port
    // 5001.
    return calls;
}

}  // namespace seal::test
