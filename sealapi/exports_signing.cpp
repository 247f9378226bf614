// Exports of document signing.

#include "sealapi/exportguard.h"
#include "sealapi/sealapi.h"
#include "sealapi/signing.h"

using namespace seal;

extern "C" {

SEALAPI_API int32_t SEALAPI_CALL GetSign(const char* esdNo, const char* aFile, const char* eFile, int32_t flag,
                                         char* output) {
    return Guarded(-1, [&] {
        if (output == nullptr) {
            return -1;
        }
        std::string text;
        // Only the low byte of flag counts: 256 reads as false, 257 as true.
        const int result = SignDocument(TrimmedSerial(esdNo), In(aFile), In(eFile), (flag & 0xFF) != 0, text);
        // The text is copied out whatever the result, so a failure's message also reaches the
        // caller, cut to SEALAPI_SIGN_BUFFER - 1 characters.
        CopyOut(output, SEALAPI_SIGN_BUFFER, text);
        return result;
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetSignEx(const char* esdNo, const char* documentFile, const char* separatorHex,
                                           int32_t flag, char* output) {
    return Guarded(-1, [&] {
        if (output == nullptr) {
            return -1;
        }
        std::string text;
        const int result =
            SignAndFile(TrimmedSerial(esdNo), In(documentFile), In(separatorHex), (flag & 0xFF) != 0, text);
        CopyOut(output, SEALAPI_SIGN_BUFFER, text);
        return result;
    });
}

}  // extern "C"
