// Exports of the day's closure (Z report, S-file upload, re-feed) and of the
// lost-data retrieval. They exist so that every caller binds all 47 names;
// until the closure lands they report -1 (nothing done) for every call.

#include "sealapi/devicecall.h"
#include "sealapi/sealapi.h"

using namespace seal;

extern "C" {

SEALAPI_API int32_t SEALAPI_CALL PrintZReport(const char*, const char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL PrintZReportEx(const char*, const char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL SendSFileToServer(const char*, const char*, const char*, const char*) {
    return kResultNoReply;
}
SEALAPI_API int32_t SEALAPI_CALL Refeed(const char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL GetLostZReport(const char*, int32_t, char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL GetLostBFile(const char*, int32_t, char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL GetLostZReportEx(const char*, int32_t) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL CheckLostZReport(const char*) { return kResultNoReply; }
SEALAPI_API int32_t SEALAPI_CALL GetLostBFileEx(const char*) { return kResultNoReply; }

}  // extern "C"
