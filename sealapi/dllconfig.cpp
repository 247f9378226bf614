#include "sealapi/dllconfig.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/pubfunc.h"
#include "platform/ini.h"
#include "sealapi/sealapi.h"

namespace seal {
namespace {

std::optional<std::int32_t> strictPort(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The keys of ESDSET that are decimal indices, ascending, each once.
std::vector<long long> indexKeys(const IniFile& ini) {
    std::vector<long long> indices;
    for (const auto& key : ini.keys("ESDSET")) {
        long long index = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
        if (error == std::errc() && end == key.data() + key.size() && index >= 0) {
            indices.push_back(index);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

void loadEsd(const IniFile& ini, const std::string& serial) {
    const std::string portText = ini.readString(serial, "Port", "5001");
    const auto port = strictPort(portText);
    if (!port) {
        LogLine("sealapidll.cfg: ESD " + serial + " skipped: Port is not a number: " + portText);
        return;
    }
    const std::string address = ini.readString(serial, "IpAddr");
    const std::string key = ini.readString(serial, "AESKey");
    SetCommParam(serial.c_str(), address.c_str(), *port, key.c_str(), 0);
    SetPopDlgFlg(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "flgPopDlg", 1)));
    SetSyncDtFlg(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "flgSyncDt", 1)));
    SetLastSendZNo(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "lastZSend", 1)));
}

}  // namespace

void LoadDllConfig(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    const IniFile ini(path);
    // Indices 0 .. EsdCnt-1 in order, reading only those that have a key: a
    // missing one would read empty and be skipped anyway, and a wild EsdCnt
    // must not turn into billions of file reads.
    const long long count = ini.readInt("ESDSET", "EsdCnt", 0);
    for (const long long i : indexKeys(ini)) {
        if (i >= count) {
            break;
        }
        const std::string serial = ini.readString("ESDSET", std::to_string(i));
        if (!serial.empty()) {
            loadEsd(ini, serial);
        }
    }
    const std::string abc = ini.readString("General", "ABC");
    const std::string backup = ini.readString("General", "ABCBackup");
    const std::string url = ini.readString("General", "Url");
    const std::string uncheck = ini.readString("General", "UncheckCustTIN");
    SetSignParam(abc.c_str(), backup.c_str(), url.c_str());
    SetUncheckCustomerTIN(uncheck.c_str());
}

}  // namespace seal
