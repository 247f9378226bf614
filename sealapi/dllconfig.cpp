/*
 * Reads and writes sealapidll.cfg, an ini file in the host program's folder. Loading goes through
 * the same exports a host would call (SetCommParam, the flag and Z setters, SetSignParam and
 * SetUncheckCustomerTIN), so the registry ends up as if the host had registered each ESD itself.
 * Writing opens the file as private and stores single values or the whole registry. The registry
 * is stored in ESDSET indices in registry order, so a later load rebuilds it in that order.
 */
#include "sealapi/dllconfig.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/pubfunc.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"

namespace seal {
namespace {

// Accepts only a whole decimal int32: "5001" passes, while "", "50a1", "+5001" and values beyond
// the int32 range fail.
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
        // Keys such as "01" parse as 1 and duplicate "1"; sort and unique then leave each index
        // once.
        if (error == std::errc() && end == key.data() + key.size() && index >= 0) {
            indices.push_back(index);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

void loadEsd(const IniFile& ini, const std::string& serial) {
    // A missing Port means 5001; a Port that is present but malformed skips the whole ESD.
    const std::string portText = ini.readString(serial, "Port", "5001");
    const auto port = strictPort(portText);
    if (!port) {
        LogLine("sealapidll.cfg: ESD " + serial + " skipped: Port is not a number: " + portText);
        return;
    }
    const std::string address = ini.readString(serial, "IpAddr");
    const std::string key = ini.readString(serial, "AESKey");
    SetCommParam(serial.c_str(), address.c_str(), *port, key.c_str(), 0);
    // Each flag, and the last sent Z number, is 1 when absent.
    SetPopDlgFlg(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "flgPopDlg", 1)));
    SetSyncDtFlg(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "flgSyncDt", 1)));
    SetLastSendZNo(serial.c_str(), static_cast<std::int32_t>(ini.readInt(serial, "lastZSend", 1)));
}

}  // namespace

void LoadDllConfig(const std::string& path) {
    std::error_code error;
    // A missing path or a directory means there is nothing to load, and no error is reported.
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    const IniFile ini(path);
    // Indices 0 .. EsdCnt-1 in order, reading only those that have a key: a
    // missing one would read empty and be skipped anyway, and a wild EsdCnt
    // must not turn into billions of file reads.
    const long long count = ini.readInt("ESDSET", "EsdCnt", 0);
    // The indices are ascending, so the first one at or above EsdCnt ends the loop: with EsdCnt 2
    // and keys 0, 1 and 5, only 0 and 1 are read.
    for (const long long i : indexKeys(ini)) {
        if (i >= count) {
            break;
        }
        const std::string serial = ini.readString("ESDSET", std::to_string(i));
        // An index key whose value is empty is passed over.
        if (!serial.empty()) {
            loadEsd(ini, serial);
        }
    }
    // The General values are applied even when no ESD was loaded, including empty ones.
    const std::string abc = ini.readString("General", "ABC");
    const std::string backup = ini.readString("General", "ABCBackup");
    const std::string url = ini.readString("General", "Url");
    const std::string uncheck = ini.readString("General", "UncheckCustTIN");
    SetSignParam(abc.c_str(), backup.c_str(), url.c_str());
    SetUncheckCustomerTIN(uncheck.c_str());
}

std::string DllConfigPath() { return hostProgramFolder() + kDllConfigFile; }

bool WriteDllConfigValue(std::string_view section, std::string_view key, std::string_view value) {
    return IniFile(DllConfigPath()).privateFile().writeString(section, key, value);
}

bool SaveRegistryToDllConfig() {
    const IniFile ini = IniFile(DllConfigPath()).privateFile();
    const auto entries = Registry().Entries();
    // written stays true only if every write succeeds. Each write sits left of the &&, so it still
    // runs after an earlier failure.
    bool written = ini.writeInt("ESDSET", "EsdCnt", static_cast<long long>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The serial also names the ini section that holds this ESD's address, port and key.
        const std::string& serial = entries[i].EsdNo.text();
        written = ini.writeString("ESDSET", std::to_string(i), serial) && written;
        written = ini.writeString(serial, "IpAddr", entries[i].IpAddr) && written;
        written = ini.writeInt(serial, "Port", entries[i].IpPort) && written;
        written = ini.writeString(serial, "AESKey", entries[i].aesKey) && written;
    }
    return written;
}

}  // namespace seal
