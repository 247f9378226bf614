#include "sealdesk/road/unsignedcopy.h"

#include <filesystem>
#include <mutex>

#include "common/pubfunc.h"

namespace seal::station {

std::string CopyToUnsignedAs(const std::string& unsignedFolder, const std::string& source, const std::string& name) {
    // The free name and the copy under one lock of their own: two workers
    // copying documents of one name never pick the same free name.
    static std::mutex namesLock;
    const std::lock_guard lock(namesLock);
    ForceFolder(unsignedFolder);
    const std::string target = MakeUniqueName(unsignedFolder + name);
    return CopyFileGuarded(source, target, true) ? target : std::string();
}

std::string CopyToUnsigned(const std::string& unsignedFolder, const std::string& source) {
    return CopyToUnsignedAs(unsignedFolder, source, std::filesystem::path(source).filename().string());
}

bool RecordUnsigned(const TOwedRows& rows, const std::string& invoicePath, const std::string& message,
                    const std::string& unsignedPath, const std::string& reason) {
    const std::string name = std::filesystem::path(invoicePath).filename().string();
    const std::string record = message.empty() ? name + ":" + unsignedPath : name + ":" + message + ":" + unsignedPath;
    return WriteOwedRow(rows, "the log record of " + name,
                        [&](TDataMod& data) { return data.AppendLogRecord(record); }) &&
           WriteOwedRow(rows, "the unsigned-list row of " + name, [&](TDataMod& data) {
               data.AppendUnsigned(reason, unsignedPath);
               return true;
           });
}

}  // namespace seal::station
