#include "platform/ini.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

#include "platform/files.h"

namespace seal {
namespace {

// Read-modify-write of one file must not interleave between threads.
std::mutex& writeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Loads the file into a fresh document; a missing or unreadable file gives an
// empty document, which is what the profile functions see too.
bool load(const std::filesystem::path& file, CSimpleIniA& ini) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    return ini.LoadFile(file.c_str()) >= 0;
}

std::optional<long long> leadingInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

bool save(const std::filesystem::path& file, CSimpleIniA& ini, bool privateFile) {
    std::string bytes;
    if (ini.Save(bytes) < 0) {
        return false;
    }
    return writeFileReplacing(file, bytes, privateFile ? 0600 : 0644);
}

template <typename Change>
bool modify(const std::filesystem::path& file, bool privateFile, Change change) {
    std::lock_guard lock(writeMutex());
    CSimpleIniA ini;
    load(file, ini);
    if (!change(ini)) {
        return false;
    }
    return save(file, ini, privateFile);
}

}  // namespace

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    CSimpleIniA ini;
    load(file_, ini);
    const char* value = ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
    return value != nullptr ? std::string(value) : std::string(def);
}

long long IniFile::readInt(std::string_view section, std::string_view key, long long def) const {
    return leadingInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    const auto value = leadingInteger(readString(section, key));
    return value ? *value != 0 : def;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
    return modify(file_, private_, [&](CSimpleIniA& ini) {
        return ini.SetValue(std::string(section).c_str(), std::string(key).c_str(), std::string(value).c_str()) >= 0;
    });
}

bool IniFile::writeInt(std::string_view section, std::string_view key, long long value) const {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
    return writeString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniFile::sections() const {
    CSimpleIniA ini;
    load(file_, ini);
    CSimpleIniA::TNamesDepend names;
    ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names) {
        result.emplace_back(name.pItem);
    }
    return result;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    CSimpleIniA ini;
    load(file_, ini);
    CSimpleIniA::TNamesDepend names;
    ini.GetAllKeys(std::string(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names) {
        result.emplace_back(name.pItem);
    }
    return result;
}

bool IniFile::hasSection(std::string_view section) const {
    CSimpleIniA ini;
    load(file_, ini);
    return ini.GetSection(std::string(section).c_str()) != nullptr;
}

bool IniFile::eraseSection(std::string_view section) const {
    return modify(file_, private_, [&](CSimpleIniA& ini) {
        ini.Delete(std::string(section).c_str(), nullptr);
        return true;
    });
}

bool IniFile::eraseKey(std::string_view section, std::string_view key) const {
    return modify(file_, private_, [&](CSimpleIniA& ini) {
        ini.Delete(std::string(section).c_str(), std::string(key).c_str());
        return true;
    });
}

}  // namespace seal
