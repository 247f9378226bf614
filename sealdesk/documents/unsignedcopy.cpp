#include "sealdesk/documents/unsignedcopy.h"

#include <filesystem>
#include <mutex>

#include "common/pubfunc.h"

namespace seal::station {

std::string CopyToUnsigned(const std::string& unsignedFolder, const std::string& source) {
    // The unique name and the copy under one lock: two workers copying
    // documents of one name never pick the same free name.
    std::lock_guard lock(StationLock());
    ForceFolder(unsignedFolder);
    const std::string target = MakeUniqueName(unsignedFolder + std::filesystem::path(source).filename().string());
    return CopyFileGuarded(source, target, true) ? target : std::string();
}

void RecordUnsigned(const std::string& invoicePath, const std::string& message, const std::string& unsignedPath,
                    const std::string& reason) {
    const std::string name = std::filesystem::path(invoicePath).filename().string();
    LogRecord(message.empty() ? name + ":" + unsignedPath : name + ":" + message + ":" + unsignedPath);
    PostUnsigned(reason, unsignedPath);
}

}  // namespace seal::station
