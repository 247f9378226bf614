#include "sealdesk/road/unsignedcopy.h"

#include <filesystem>
#include <mutex>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealdesk/road/commandfile.h"

namespace seal::station {
namespace {

// Room for the counter that makes a name unique: "(99999)".
constexpr std::size_t kCounterRoom = 7;
// A longer extension is no extension worth keeping whole.
constexpr std::size_t kKeptExtension = 16;

// The name with room left for the counter; its stem shortened when needed.
std::string fittedName(const std::string& name) {
    const std::size_t room = kMaxFileName - kCounterRoom;
    if (name.size() <= room) {
        return name;
    }
    std::string extension = std::filesystem::path(name).extension().string();
    if (extension.size() > kKeptExtension) {
        extension.clear();
    }
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string fitted = fitNamePart(stem, room - extension.size()) + extension;
    LogLine("The Unsigned copy of " + name + " is named " + fitted + ": the name is too long to take a counter");
    return fitted;
}

}  // namespace

std::string CopyToUnsignedAs(const std::string& unsignedFolder, const std::string& source, const std::string& name) {
    // The free name and the copy under one lock of their own: two workers
    // copying documents of one name never pick the same free name.
    static std::mutex namesLock;
    const std::lock_guard lock(namesLock);
    const auto bytes = ReadInvoice(source);
    if (!bytes) {
        LogLine("Can not found file:" + source);
        return {};
    }
    ForceFolder(unsignedFolder);
    const std::string target = MakeUniqueName(unsignedFolder + fittedName(name));
    return writeFileExclusive(target, *bytes, kOwnerOnlyMode) ? target : std::string();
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
