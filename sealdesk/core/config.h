#pragma once

// The station's settings file, home + "sealdesk.ini". Every access opens the
// file, reads or writes the keys it needs and closes it: nothing is cached,
// so a change made by the command line or another editor is seen by the next
// read. A missing file or key gives the key's default; a non-number where a
// number is expected gives the default too. Folder paths always end in "/".

#include <optional>
#include <string>
#include <vector>

#include "common/erule.h"
#include "common/locale.h"
#include "sealdesk/device/esdentry.h"

namespace seal::station {

inline constexpr const char* kConfigFileName = "sealdesk.ini";
inline constexpr const char* kDefaultProblemFolder = "PROBLEM";
inline constexpr const char* kDefaultTestModeCode = "50213054";
inline constexpr int kLastZNotSet = -1;
inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageGreek = 1;
inline constexpr int kDefaultEsdAnswerSeconds = 20;
// [General] THDCOUNT is kept within 1..64: no worker signs nothing, and a
// connection serves one conversation at a time, so more threads only wait
// for its lock while they take the process's thread allowance.
inline constexpr int kFewestWorkersPerEsd = 1;
inline constexpr int kMostWorkersPerEsd = 64;

// How the station without a display answers the questions a person would.
struct THeadlessRec {
    bool ProceedWithoutEsd = false;  // start although no ESD is reachable
    bool Confirm48h = false;         // answer the 48-hour warning with yes
    int SetLastZ = kLastZNotSet;     // the last sent Z to assume when none is stored; -1 asks nobody
};

// The station's configuration. The file's values as read, except that the
// start-up record has its decimal mark forced to "." (LoadConfigFile).
struct TConfigRec {
    EsdList esdList;  // filled by the station from table EsdSet, never from the file

    std::string ForSignFile;
    std::string SignedFile;
    std::string UnsignedFile;
    std::string abcFile;
    std::string BackupFile;
    std::string OriginalPdfFile;
    std::string NonFisFile;
    std::string RequestFile;
    std::string AnswerFile;
    std::string exFolder = kDefaultProblemFolder;  // a name, not a path

    std::string NonFisPrinter;
    std::string DecimalMark = ".";
    bool TrayIcon = true;
    bool RetrySign = true;
    bool appearpopupmenu = false;

    std::string InvFilePrefix = "Invoice";
    std::string CmdFilePrefix = "Command";
    std::string AnsFilePrefix = "Answer";
    std::string GSISUrl;
    int TestMode = 0;  // set by the station, never read from the file

    bool prnZ24h = true;
    bool prnZMf = true;
    bool prnZToFmu = false;
    bool chkbBZ = true;
    bool chkcBZ = true;
    std::string CheckCustTINExcept{kDefaultCustTinExceptions};  // split by SplitExemptionList
    int Language = kLanguageEnglish;
    std::string TotalZReports;  // last read by the ESD status dialog

    bool flgAnswer = false;
    bool flgManageDocs = true;
    bool flgSyncDT = false;
    bool flgPopDlg = true;

    std::string TestModeCode = kDefaultTestModeCode;
    ReachProbe reachProbe = ReachProbe::Icmp;
    // [Other] EsdAnswerSeconds: how long a document waits for an ESD whose
    // status or day's counters do not read before it is answered unsigned
    // (1 to 600).
    int esdAnswerSeconds = kDefaultEsdAnswerSeconds;
    THeadlessRec headless;
};

// What the station reads once at start.
struct TStartupConfig {
    TConfigRec config;  // DecimalMark forced to "."
    int threadCount = 1;  // [General] THDCOUNT: workers per TCP ESD, within 1..64
    long long threadCountWritten = 1;  // the value as the file has it, for the log when it was bounded
    bool flagSetLang = false;  // [General] FlagSetLang
    std::vector<std::string> custTinExceptions;  // CheckCustTINExcept split
};

std::string ConfigFilePath(const std::string& home);

// The file's values as they stand (what the settings page shows).
TConfigRec ReadConfig(const std::string& home);
// Start-up: ReadConfig plus THDCOUNT, FlagSetLang and the exemption list.
TStartupConfig LoadConfigFile(const std::string& home);

// The settings page's Save: writes GSISUrl, every Folder key, every Options
// key and Other DecimalMark, NonFisPrinter, RetrySign, TrayIcon, flgPopDlg,
// flgSyncDT; nothing else. Folders are written with their trailing "/" and an
// empty exFolder as "PROBLEM". False when the file cannot be written.
bool SaveSettings(const std::string& home, const TConfigRec& config);

// [Other] Language: 0 English, 1 Greek; any other value is read as it stands.
bool WriteLanguage(const std::string& home, int language);

// [General] FontName, FontSize, FontCharSet.
FormFont ReadFontSettings(const std::string& home);
bool WriteFontSettings(const std::string& home, const FormFont& font);

// [<serial>] lastZSend; -1 when not set.
int ReadLastZSend(const std::string& home, const std::string& serial);
bool WriteLastZSend(const std::string& home, const std::string& serial, int zNo);

// One value for the command line: the file's text when the key is there,
// else the documented default of a known key, else nothing.
std::optional<std::string> ReadConfigValue(const std::string& home, const std::string& section,
                                           const std::string& key);
// False when the file cannot be written or a name or the value holds a line break.
bool WriteConfigValue(const std::string& home, const std::string& section, const std::string& key,
                      const std::string& value);

// The exemption list: cut at every ",", pieces kept untrimmed; an empty text
// gives no entry and a trailing "," adds none.
std::vector<std::string> SplitExemptionList(const std::string& text);

}  // namespace seal::station
