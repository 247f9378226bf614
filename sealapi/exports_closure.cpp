// Exports of the day's closure (Z report, S-file upload, re-feed) and of the
// lost-data retrieval.

#include <charconv>

#include "sealapi/closure.h"
#include "sealapi/devicecall.h"
#include "sealapi/deviceservices.h"
#include "sealapi/exportguard.h"
#include "sealapi/lostdata.h"
#include "sealapi/sealapi.h"

using namespace seal;

namespace {

// Copies the text out when the call succeeded, or when it failed but still produced text, so a
// failure's explanation also reaches the caller; an empty failure leaves the buffer as it was. The
// result code passes through unchanged.
int lostText(char* output, int result, const std::string& text) {
    if (result == 0 || !text.empty()) {
        CopyOut(output, SEALAPI_LOST_BUFFER, text);
    }
    return result;
}

}  // namespace

extern "C" {

SEALAPI_API int32_t SEALAPI_CALL PrintZReport(const char* esdNo, const char* outFile) {
    // Trims the serial, unlike the Ex variant, which hands the serial to the closure exactly as
    // given.
    return Guarded(kResultNoReply, [&] { return ZReportToFile(TrimmedSerial(esdNo), In(outFile)); });
}

SEALAPI_API int32_t SEALAPI_CALL PrintZReportEx(const char* esdNo, const char* outFile) {
    return Guarded(kResultNoReply, [&] { return CloseDay(ExactSerial(esdNo), In(outFile)); });
}

SEALAPI_API int32_t SEALAPI_CALL SendSFileToServer(const char* esdNo, const char* /*sFile*/, const char* firstZNo,
                                                   const char* /*zNo*/) {
    return Guarded(kResultNoReply, [&] {
        // The walk finds each day's S file itself; only the first day counts.
        const std::string first = In(firstZNo);
        int firstZ = 0;
        // The whole text must be a decimal number: "12" gives 12, while "", " 12", "12a" or a
        // value beyond int range all answer kResultNoReply before any upload.
        const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), firstZ);
        if (first.empty() || error != std::errc() || end != first.data() + first.size()) {
            return kResultNoReply;
        }
        // The walk is given the number before the first day, so "12" passes 11; its boolean
        // outcome maps to 0 or kResultNoReply.
        return SendPendingSFiles(TrimmedSerial(esdNo), firstZ - 1) ? 0 : kResultNoReply;
    });
}

SEALAPI_API int32_t SEALAPI_CALL Refeed(const char* esdNo) {
    return Guarded(kResultNoReply, [&] { return RefeedDay(ExactSerial(esdNo)); });
}

SEALAPI_API int32_t SEALAPI_CALL GetLostZReport(const char* esdNo, int32_t zNo, char* output) {
    return Guarded(kResultNoReply, [&] {
        // A missing buffer fails before the ESD is asked.
        if (output == nullptr) {
            return kResultNoReply;
        }
        std::string text;
        return lostText(output, LostZReportText(TrimmedSerial(esdNo), zNo, text), text);
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetLostBFile(const char* esdNo, int32_t documentNo, char* output) {
    return Guarded(kResultNoReply, [&] {
        if (output == nullptr) {
            return kResultNoReply;
        }
        std::string text;
        return lostText(output, LostBFileText(TrimmedSerial(esdNo), documentNo, text), text);
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetLostZReportEx(const char* esdNo, int32_t zNo) {
    return Guarded(kResultNoReply, [&] {
        const EsdSerial serial = TrimmedSerial(esdNo);
        // Only a registered serial is looked at; an unknown one gets kResultUnknownSerial instead
        // of the generic failure.
        if (!Registry().Find(serial)) {
            return kResultUnknownSerial;
        }
        const LibrarySettings settings = CurrentSettings();
        // A day whose files are already complete succeeds without asking the ESD; otherwise the
        // day is rebuilt, and only whether an upload record came back counts.
        if (DayComplete(serial, zNo, settings)) {
            return 0;
        }
        return RebuildDay(serial, zNo, settings) ? 0 : kResultNoReply;
    });
}

SEALAPI_API int32_t SEALAPI_CALL CheckLostZReport(const char* esdNo) {
    return Guarded(kResultNoReply, [&] {
        const EsdSerial serial = TrimmedSerial(esdNo);
        if (!Registry().Find(serial)) {
            return kResultUnknownSerial;
        }
        std::string status;
        if (EsdStatusText(serial, status) != 0 || !OpenDayOf(status)) {
            return kResultNoReply;
        }
        const LibrarySettings settings = CurrentSettings();
        bool allRebuilt = true;
        // Only closed days are checked: with an open day of 5 the loop covers days 1 to 4, and a
        // day is rebuilt only when it is incomplete.
        for (int z = 1; z < *OpenDayOf(status); ++z) {
            if (!DayComplete(serial, z, settings) && !RebuildDay(serial, z, settings)) {
                allRebuilt = false;  // later days are still tried
            }
        }
        return allRebuilt ? 0 : kResultNoReply;
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetLostBFileEx(const char* esdNo) {
    return Guarded(kResultNoReply, [&] {
            const EsdSerial serial = ExactSerial(esdNo);
        const LibrarySettings settings = CurrentSettings();
        // The folders are checked before the serial, so unusable folders answer
        // kResultNoRecordFolders even for an unregistered device.
        if (!settings.RecordFoldersUsable()) {
            return kResultNoRecordFolders;
        }
        if (!Registry().Contains(serial)) {
            return kResultUnknownSerial;
        }
        // The open day's completion result is returned as is: 0, or kResultNoReply when the ESD
        // gives no information, the folder cannot be made, or a document cannot be rebuilt.
        return CompleteOpenDay(serial, settings);
    });
}

}  // extern "C"
