/*
 * Maps the station's settings file onto TConfigRec and its side records through four key tables:
 * folder keys, text keys, flag keys and plain keys with text defaults. Each public function opens
 * the file through configFile, reads or writes only its own keys and then drops the IniFile, so no
 * state outlives a call. ReadConfig walks the tables in order (folders, texts, flags), so a
 * clean-up step such as the problem-folder name must come after its table's loop. The same tables
 * drive SaveSettings and the command line's default lookup, so a key added to a table is read,
 * saved and defaulted from one entry.
 */
#include "sealdesk/core/config.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/pubfunc.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sealdesk/core/texthelpers.h"

namespace seal::station {
namespace {

// Fixed section names; each ESD's lastZSend lives in a section named by that ESD's serial instead.
constexpr const char* kGeneral = "General";
constexpr const char* kFolder = "Folder";
constexpr const char* kOptions = "Options";
constexpr const char* kOther = "Other";
constexpr const char* kHeadless = "Headless";
constexpr const char* kLastZSendKey = "lastZSend";

// The nine folders, in the order of the settings page; each defaults to
// home + "PDFs/" + name + "/".
struct FolderKey {
    const char* key;
    const char* defaultName;
    // A member pointer into TConfigRec, so one loop can read or write every folder field; with a
    // home of "/st/" the ABC default is "/st/PDFs/ABC/".
    std::string TConfigRec::*field;
};
constexpr std::array<FolderKey, 9> kFolderKeys{{
    {"ForSignFile", "ForSign", &TConfigRec::ForSignFile},
    {"UnsignedFile", "Unsigned", &TConfigRec::UnsignedFile},
    {"SignedFile", "Signed", &TConfigRec::SignedFile},
    {"abcFile", "ABC", &TConfigRec::abcFile},
    {"BackupFile", "Backup", &TConfigRec::BackupFile},
    {"OriginalPdfFile", "OriginalPdf", &TConfigRec::OriginalPdfFile},
    {"NonFisFile", "NonFis", &TConfigRec::NonFisFile},
    {"RequestFile", "Request", &TConfigRec::RequestFile},
    {"AnswerFile", "Answer", &TConfigRec::AnswerFile},
}};

// Text and flag keys of the record; their defaults are the record's own.
struct TextKey {
    const char* section;
    const char* key;
    std::string TConfigRec::*field;
    // False keeps the key out of SaveSettings, while ReadConfig and defaultValue still use it;
    // only TestModeCode is false.
    bool savedBySettingsPage;
};
constexpr std::array<TextKey, 9> kTextKeys{{
    {kGeneral, "GSISUrl", &TConfigRec::GSISUrl, true},
    {kFolder, "exFolder", &TConfigRec::exFolder, true},
    {kFolder, "InvFilePrefix", &TConfigRec::InvFilePrefix, true},
    {kFolder, "CmdFilePrefix", &TConfigRec::CmdFilePrefix, true},
    {kFolder, "AnsFilePrefix", &TConfigRec::AnsFilePrefix, true},
    {kOptions, "CheckCustTINExcept", &TConfigRec::CheckCustTINExcept, true},
    {kOther, "DecimalMark", &TConfigRec::DecimalMark, true},
    {kOther, "NonFisPrinter", &TConfigRec::NonFisPrinter, true},
    {kOther, "TestModeCode", &TConfigRec::TestModeCode, false},
}};

struct FlagKey {
    const char* section;
    const char* key;
    // A member pointer, so ReadConfig, SaveSettings and defaultValue share the one list of flags.
    bool TConfigRec::*field;
};
// Every one of them is written by the settings page's Save.
constexpr std::array<FlagKey, 12> kFlagKeys{{
    {kOptions, "prnZ24h", &TConfigRec::prnZ24h},
    {kOptions, "prnZMf", &TConfigRec::prnZMf},
    {kOptions, "prnZToFmu", &TConfigRec::prnZToFmu},
    {kOptions, "chkbBZ", &TConfigRec::chkbBZ},
    {kOptions, "chkcBZ", &TConfigRec::chkcBZ},
    {kOptions, "flgAnswer", &TConfigRec::flgAnswer},
    {kOptions, "flgManageDocs", &TConfigRec::flgManageDocs},
    {kOptions, "appearpopupmenu", &TConfigRec::appearpopupmenu},
    {kOther, "flgPopDlg", &TConfigRec::flgPopDlg},
    {kOther, "flgSyncDT", &TConfigRec::flgSyncDT},
    {kOther, "RetrySign", &TConfigRec::RetrySign},
    {kOther, "TrayIcon", &TConfigRec::TrayIcon},
}};

// Keys read outside the tables above, with their defaults as file texts.
struct PlainKey {
    const char* section;
    const char* key;
    const char* defaultText;
};
// The defaults are texts so that defaultValue can return them as they are. readInt parses them
// with std::stoll, which throws on a non-number, so only the numeric entries go through readInt;
// FontName and ReachProbe are read as strings.
constexpr PlainKey kThreadCount{kGeneral, "THDCOUNT", "1"};
constexpr PlainKey kFlagSetLang{kGeneral, "FlagSetLang", "0"};
constexpr PlainKey kFontName{kGeneral, "FontName", "Tahoma"};
constexpr PlainKey kFontSize{kGeneral, "FontSize", "8"};
constexpr PlainKey kFontCharSet{kGeneral, "FontCharSet", "1"};
constexpr PlainKey kLanguage{kOther, "Language", "0"};
constexpr PlainKey kReachProbe{kOther, "ReachProbe", "icmp"};
constexpr PlainKey kEsdAnswerSeconds{kOther, "EsdAnswerSeconds", "20"};
// The upper bound of the clamp in ReadConfig; the lower bound is 1.
constexpr long long kLongestEsdAnswerSeconds = 600;
constexpr PlainKey kProceedWithoutEsd{kHeadless, "ProceedWithoutEsd", "0"};
constexpr PlainKey kConfirm48h{kHeadless, "Confirm48h", "0"};
constexpr PlainKey kSetLastZ{kHeadless, "SetLastZ", "-1"};
// Only defaultValue walks this list; a plain key left out of it has no command-line default.
constexpr std::array<const PlainKey*, 11> kPlainKeys{&kThreadCount, &kFlagSetLang,    &kFontName,
                                                     &kFontSize,    &kFontCharSet,    &kLanguage,
                                                     &kReachProbe,  &kEsdAnswerSeconds, &kProceedWithoutEsd,
                                                     &kConfirm48h,  &kSetLastZ};

// Created for its owner only, as the station's database is.
IniFile configFile(const std::string& home) {
    IniFile ini(ConfigFilePath(home));
    ini.privateFile();
    return ini;
}

long long readInt(const IniFile& ini, const PlainKey& key) {
    // The key's defaultText is parsed on every call and passed to IniFile as the fallback.
    return ini.readInt(key.section, key.key, std::stoll(key.defaultText));
}

// Any number other than 0 counts as true, so "2" and "-1" both enable the flag.
bool readFlag(const IniFile& ini, const PlainKey& key) { return readInt(ini, key) != 0; }

std::string defaultFolder(const std::string& home, const FolderKey& folder) {
    return home + "PDFs/" + folder.defaultName + "/";
}

// Only an empty name falls back to "PROBLEM"; a name made only of spaces is kept as it is.
std::string problemFolderName(const std::string& name) { return name.empty() ? kDefaultProblemFolder : name; }

ReachProbe parseReachProbe(const std::string& text) {
    // Only "tcp" (trimmed, any case) selects TCP; anything else, including an empty text or a
    // misspelling, gives ICMP.
    return SameText(Trimmed(text), "tcp") ? ReachProbe::Tcp : ReachProbe::Icmp;
}

bool hasKey(const IniFile& ini, const std::string& section, const std::string& key) {
    // Compares key names without regard to case, so ReadConfigValue can tell a key that is present
    // but empty from one that is absent.
    for (const auto& name : ini.keys(section)) {
        if (SameText(name, key)) {
            return true;
        }
    }
    return false;
}

// Looks in the order folder, text, flag, then plain keys. A folder key matches only under section
// Folder; every other key must match its own section. Text and flag defaults come from a
// default-built TConfigRec, so changing a member initializer in config.h changes what the command
// line reports; for example, (Options, prnZ24h) gives "1".
std::optional<std::string> defaultValue(const std::string& home, const std::string& section, const std::string& key) {
    const TConfigRec defaults;
    for (const auto& folder : kFolderKeys) {
        if (SameText(section, kFolder) && SameText(key, folder.key)) {
            return defaultFolder(home, folder);
        }
    }
    for (const auto& text : kTextKeys) {
        if (SameText(section, text.section) && SameText(key, text.key)) {
            return defaults.*text.field;
        }
    }
    for (const auto& flag : kFlagKeys) {
        if (SameText(section, flag.section) && SameText(key, flag.key)) {
            return defaults.*flag.field ? "1" : "0";
        }
    }
    for (const auto* plain : kPlainKeys) {
        if (SameText(section, plain->section) && SameText(key, plain->key)) {
            return plain->defaultText;
        }
    }
    // Any other section is an ESD serial's.
    if (SameText(key, kLastZSendKey)) {
        return std::to_string(kLastZNotSet);
    }
    return std::nullopt;
}

}  // namespace

std::string ConfigFilePath(const std::string& home) { return home + kConfigFileName; }

TConfigRec ReadConfig(const std::string& home) {
    const auto ini = configFile(home);
    TConfigRec config;
    for (const auto& folder : kFolderKeys) {
        // Each folder gets a trailing "/" whether it was read from the file or taken from the
        // home-based default.
        config.*folder.field = withTrailingSlash(ini.readString(kFolder, folder.key, defaultFolder(home, folder)));
    }
    for (const auto& text : kTextKeys) {
        // The record's own initializer is the fallback; for example, a missing InvFilePrefix reads
        // as "Invoice".
        config.*text.field = ini.readString(text.section, text.key, config.*text.field);
    }
    // Must run after the text loop, which may have read an empty exFolder from the file.
    config.exFolder = problemFolderName(config.exFolder);
    for (const auto& flag : kFlagKeys) {
        config.*flag.field = ini.readBool(flag.section, flag.key, config.*flag.field);
    }
    // Any integer is kept as it stands, not only 0 or 1.
    config.Language = static_cast<int>(readInt(ini, kLanguage));
    config.reachProbe = parseReachProbe(ini.readString(kReachProbe.section, kReachProbe.key, kReachProbe.defaultText));
    // Clamped as a long long before the narrowing cast, so a huge value cannot wrap; for example,
    // 0 becomes 1 and 900 becomes 600.
    config.esdAnswerSeconds = static_cast<int>(std::clamp(readInt(ini, kEsdAnswerSeconds), 1LL, kLongestEsdAnswerSeconds));
    config.headless.ProceedWithoutEsd = readFlag(ini, kProceedWithoutEsd);
    config.headless.Confirm48h = readFlag(ini, kConfirm48h);
    config.headless.SetLastZ = static_cast<int>(readInt(ini, kSetLastZ));
    return config;
}

TStartupConfig LoadConfigFile(const std::string& home) {
    TStartupConfig startup;
    startup.config = ReadConfig(home);
    // The station computes with "." whatever the file says; the key is only shown.
    startup.config.DecimalMark = std::string(1, '.');
    // The file is opened a second time here, after ReadConfig has opened it and let it go.
    const auto ini = configFile(home);
    // The raw value is kept for the log: a written 100 stays here while threadCount becomes 64,
    // and 0 becomes 1.
    startup.threadCountWritten = readInt(ini, kThreadCount);
    startup.threadCount = static_cast<int>(std::clamp(
        startup.threadCountWritten, static_cast<long long>(kFewestWorkersPerEsd), static_cast<long long>(kMostWorkersPerEsd)));
    startup.flagSetLang = readFlag(ini, kFlagSetLang);
    // Split from the record after ReadConfig, so a missing key yields the record's default
    // exemption list.
    startup.custTinExceptions = SplitExemptionList(startup.config.CheckCustTINExcept);
    return startup;
}

bool SaveSettings(const std::string& home, const TConfigRec& config) {
    const auto ini = configFile(home);
    bool ok = true;
    for (const auto& folder : kFolderKeys) {
        // The write comes before "&& ok", so every key is still tried after an earlier failure.
        ok = ini.writeString(kFolder, folder.key, withTrailingSlash(config.*folder.field)) && ok;
    }
    // A copy is needed because config is const and exFolder must be written in its clean form.
    TConfigRec saved = config;
    saved.exFolder = problemFolderName(config.exFolder);
    for (const auto& text : kTextKeys) {
        if (text.savedBySettingsPage) {
            ok = ini.writeString(text.section, text.key, saved.*text.field) && ok;
        }
    }
    for (const auto& flag : kFlagKeys) {
        ok = ini.writeBool(flag.section, flag.key, config.*flag.field) && ok;
    }
    return ok;
}

bool WriteLanguage(const std::string& home, int language) {
    return configFile(home).writeInt(kLanguage.section, kLanguage.key, language);
}

FormFont ReadFontSettings(const std::string& home) {
    const auto ini = configFile(home);
    FormFont font;
    font.name = ini.readString(kFontName.section, kFontName.key, kFontName.defaultText);
    font.size = static_cast<int>(readInt(ini, kFontSize));
    font.charSet = static_cast<int>(readInt(ini, kFontCharSet));
    return font;
}

bool WriteFontSettings(const std::string& home, const FormFont& font) {
    const auto ini = configFile(home);
    const bool nameOk = ini.writeString(kFontName.section, kFontName.key, font.name);
    const bool sizeOk = ini.writeInt(kFontSize.section, kFontSize.key, font.size);
    const bool charSetOk = ini.writeInt(kFontCharSet.section, kFontCharSet.key, font.charSet);
    // All three writes run before the results are combined, so one failure does not skip the
    // others.
    return nameOk && sizeOk && charSetOk;
}

int ReadLastZSend(const std::string& home, const std::string& serial) {
    // The serial is used as the section name; a missing entry gives kLastZNotSet.
    return static_cast<int>(configFile(home).readInt(serial, kLastZSendKey, kLastZNotSet));
}

bool WriteLastZSend(const std::string& home, const std::string& serial, int zNo) {
    return configFile(home).writeInt(serial, kLastZSendKey, zNo);
}

std::optional<std::string> ReadConfigValue(const std::string& home, const std::string& section,
                                           const std::string& key) {
    const auto ini = configFile(home);
    // A key that is present returns its text even when empty; only an absent key falls through to
    // defaultValue.
    if (hasKey(ini, section, key)) {
        return ini.readString(section, key);
    }
    return defaultValue(home, section, key);
}

bool WriteConfigValue(const std::string& home, const std::string& section, const std::string& key,
                      const std::string& value) {
    return configFile(home).writeString(section, key, value);
}

std::vector<std::string> SplitExemptionList(const std::string& text) {
    std::vector<std::string> codes;
    SplitText(text, ",", codes);
    return codes;
}

}  // namespace seal::station
