#include "codepager/codepager.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "codepager/encodingname.h"
#include "codepager/transcoder.h"
#include "platform/files.h"

using seal::codepager::encodingOf;
using seal::codepager::transcode;

// Both exports catch everything: callers are C programs that cannot see an
// exception, and the documented answer to any failure is -1.

extern "C" CODEPAGER_API int32_t CODEPAGER_CALL CPConvertBuf(const char* sourceName, const char* destName,
                                                             void* buffer, int32_t n) {
    if (sourceName == nullptr || destName == nullptr || buffer == nullptr || n < 0) {
        return CODEPAGER_FAILED;
    }
    try {
        auto* bytes = static_cast<char*>(buffer);
        const auto keep = static_cast<std::size_t>(n) + 1;
        // The whole result exists before the buffer is touched, so a failure
        // leaves the caller's text as it was.
        const std::string result =
            transcode(encodingOf(sourceName), encodingOf(destName), {bytes, static_cast<std::size_t>(n)}, keep);
        std::memcpy(bytes, result.data(), result.size());
        std::memset(bytes + result.size(), 0, keep - result.size());
        return CODEPAGER_OK;
    } catch (...) {
        return CODEPAGER_FAILED;
    }
}

extern "C" CODEPAGER_API int32_t CODEPAGER_CALL CPConvertFile(const char* sourceName, const char* destName,
                                                              const char* inFile, const char* outFile) {
    if (sourceName == nullptr || destName == nullptr || inFile == nullptr || outFile == nullptr) {
        return CODEPAGER_FAILED;
    }
    try {
        const auto input = seal::readFileBytes(std::filesystem::path(inFile));
        if (!input) {
            return CODEPAGER_FAILED;
        }
        const std::string result = transcode(encodingOf(sourceName), encodingOf(destName), *input);
        // Written beside the target and renamed over it: a failed write never
        // leaves half a document where the old one was.
        return seal::writeFileReplacing(std::filesystem::path(outFile), result) ? CODEPAGER_OK : CODEPAGER_FAILED;
    } catch (...) {
        return CODEPAGER_FAILED;
    }
}
