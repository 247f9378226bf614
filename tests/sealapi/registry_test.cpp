// The connection registry, the library settings and their exports, the log
// pipe and the library's own configuration file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "sealapi/devicecall.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"
#include "sealapi/settings.h"
#include "tests/sealapi/sealapitestkit.h"
#include "tests/support/manualclock.h"

namespace seal::test {
namespace {

using namespace std::chrono_literals;

// Looks the serial up exactly as passed. A missing entry is recorded as a non-fatal failure and
// yields a default record, so the calling test keeps going and fails on the fields instead of
// throwing from value().
TCommInfoRec entryOf(const std::string& serial) {
    const auto entry = Registry().Find(EsdSerial::AsGiven(serial));
    EXPECT_TRUE(entry.has_value()) << serial << " is not registered";
    return entry.value_or(TCommInfoRec{});
}

// Adds nothing of its own; each test below works on the state SealapiTest provides.
class RegistryTest : public SealapiTest {};

// ---------------------------------------------------------------------------
// Registration

TEST_F(RegistryTest, DeviceExportsTrimTheSerialTheThreeSettersDoNot) {
    // The entry below points at sim's port, so the ESD must run first; only then can GetESDStatus
    // on the exact serial get the reply 0.
    startEsd();
    // Registered with blanks and control characters around serial and address.
    SetCommParam((" \t" + serial + "\r\n ").c_str(), "  127.0.0.1 ", static_cast<int>(sim->port()), "KEY", 0);
    // The stored serial and address have the blanks, tab and line end stripped from both ends.
    EXPECT_EQ(entryOf(serial).EsdNo.text(), serial);
    EXPECT_EQ(entryOf(serial).IpAddr, "127.0.0.1");

    // Expected results for each way of writing the serial. device is what GetESDStatus returns: 0
    // for a reply, -99 for an unknown serial. setter is what the three setters return: 0 or -1.
    struct Spelling {
        const char* name;
        std::string text;
        int device;  // GetESDStatus
        int setter;  // SetPopDlgFlg, SetSyncDtFlg, SetLastSendZNo
    };
    // Surrounding blanks and control characters are still found by GetESDStatus but refused by the
    // setters. A changed case or an inner blank is unknown to all four calls. "lower case" swaps
    // the first two characters for "er".
    const std::vector<Spelling> spellings = {
        {"exact", serial, 0, 0},
        {"leading blanks", "  " + serial, 0, -1},
        {"trailing tab and line end", serial + "\t\r\n", 0, -1},
        {"lower case", "er" + serial.substr(2), -99, -1},
        {"blank inside", serial.substr(0, 2) + " " + serial.substr(2), -99, -1},
        {"unknown", NextSerial(), -99, -1},
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        char status[SEALAPI_STATUS_BUFFER] = {};
        // The same status buffer size is used wherever GetESDStatus is called.
        EXPECT_EQ(GetESDStatus(spelling.text.c_str(), status), spelling.device);
        EXPECT_EQ(SetPopDlgFlg(spelling.text.c_str(), 1), spelling.setter);
        EXPECT_EQ(SetSyncDtFlg(spelling.text.c_str(), 1), spelling.setter);
        EXPECT_EQ(SetLastSendZNo(spelling.text.c_str(), 1), spelling.setter);
    }
}

TEST_F(RegistryTest, ReRegistrationUpdatesOneEntryResetsTheZNumberAndKeepsTheFlags) {
    SetCommParam(serial.c_str(), "127.0.0.1", 5001, "KEY1", 0);
    // A new entry starts with flgPopDlg set, flgSyncDt clear and lastZSend 0.
    const TCommInfoRec fresh = entryOf(serial);
    EXPECT_TRUE(fresh.flgPopDlg);
    EXPECT_FALSE(fresh.flgSyncDt);
    EXPECT_EQ(fresh.lastZSend, 0u);
    const std::size_t size = Registry().Size();

    // Each flag is set opposite to its default, so the checks after re-registration can tell kept
    // values from new defaults.
    ASSERT_EQ(SetPopDlgFlg(serial.c_str(), 0), 0);
    ASSERT_EQ(SetSyncDtFlg(serial.c_str(), 1), 0);
    ASSERT_EQ(SetLastSendZNo(serial.c_str(), 42), 0);
    EXPECT_EQ(entryOf(serial).lastZSend, 42u);

    // Same serial with a new address, port and a blank-padded key.
    EXPECT_EQ(SetCommParam(serial.c_str(), "127.0.0.2", 6001, " KEY2 ", 0), 0);
    const TCommInfoRec again = entryOf(serial);
    // An unchanged size shows the existing entry was updated rather than a second one added.
    EXPECT_EQ(Registry().Size(), size);
    EXPECT_EQ(again.IpAddr, "127.0.0.2");
    EXPECT_EQ(again.IpPort, 6001u);
    EXPECT_EQ(again.aesKey, " KEY2 ");  // keys are kept as given
    // Re-registration sets the Z number back to 0, yet both flags keep the values set before it.
    EXPECT_EQ(again.lastZSend, 0u);
    EXPECT_FALSE(again.flgPopDlg);
    EXPECT_TRUE(again.flgSyncDt);
}

TEST_F(RegistryTest, ASerialOfOnlyBlanksIsNotRegistered) {
    // Nothing may be added for any blank spelling or for a null pointer.
    const std::size_t before = Registry().Size();
    for (const char* blank : {"", "   ", "\t\r\n"}) {
        // SetCommParam still returns 0 although nothing is registered.
        EXPECT_EQ(SetCommParam(blank, "127.0.0.1", 5001, "", 0), 0);
    }
    EXPECT_EQ(SetCommParam(nullptr, "127.0.0.1", 5001, "", 0), 0);
    EXPECT_EQ(Registry().Size(), before);
    char status[256] = {};
    // A lone blank is looked up as the unknown serial, giving -99.
    EXPECT_EQ(GetESDStatus(" ", status), -99);
}

// Only the value 1 sets a flag; 2, 0, -1 and 256 all clear it.
TEST_F(RegistryTest, OnlyOneSetsAFlag) {
    SetCommParam(serial.c_str(), "127.0.0.1", 5001, "", 0);
    // Alternating with 1, so that every value has to clear the flag itself.
    for (const int value : {2, 0, -1, 256}) {
        SCOPED_TRACE(value);
        // Both flags are set to 1 again each round, so the call with the tested value is the one
        // that clears them.
        SetPopDlgFlg(serial.c_str(), 1);
        SetSyncDtFlg(serial.c_str(), 1);
        ASSERT_TRUE(entryOf(serial).flgPopDlg && entryOf(serial).flgSyncDt);
        SetPopDlgFlg(serial.c_str(), value);
        SetSyncDtFlg(serial.c_str(), value);
        EXPECT_FALSE(entryOf(serial).flgPopDlg);
        EXPECT_FALSE(entryOf(serial).flgSyncDt);
    }
}

// The library's one-second pause is measured on a ManualClock installed through LibraryStateScope,
// so it costs no real time.
TEST(RegistryPause, SetCommParamWaitsOneSecondOnTheLibraryClockEachTime) {
    ManualClock clock;
    LibraryStateScope scope(clock);
    const std::string serial = NextSerial();
    // The second round re-registers identical data; the pause must still happen, between 1 and 2
    // seconds each time.
    for (const char* round : {"new serial", "same serial, nothing changed"}) {
        SCOPED_TRACE(round);
        const auto before = clock.now();
        EXPECT_EQ(SetCommParam(serial.c_str(), "127.0.0.1", 5001, "", 0), 0);
        EXPECT_GE(clock.now() - before, 1000ms);
        EXPECT_LT(clock.now() - before, 2000ms);
    }
}

TEST_F(RegistryTest, UsbEntryOwnsItsClientUntilFreeCommObj) {
    const std::string tcp = NextSerial();
    // The final argument 1 makes a USB entry; the address argument is stored trimmed as the device
    // name and port 0 is accepted.
    SetCommParam(serial.c_str(), " OXMAR-TEST-0001 ", 0, "", 1);
    SetCommParam(tcp.c_str(), "127.0.0.1", 5001, "", 0);
    EXPECT_EQ(entryOf(serial).kind, kKindUsb);
    EXPECT_EQ(entryOf(serial).IpAddr, "OXMAR-TEST-0001");
    EXPECT_NE(entryOf(serial).UsbClient, nullptr);
    EXPECT_EQ(entryOf(tcp).UsbClient, nullptr);
    // Its device is not attached: no reply, but a known serial, and the
    // link's waits were the library clock's.
    char status[SEALAPI_STATUS_BUFFER] = {};
    // The clock's sleep total is taken first, so any rise shows that the USB link waited on the
    // library clock.
    const auto slept = clock.slept();
    // A trailing blank still finds the serial. -1 means known but no reply, unlike -99 for an
    // unknown serial.
    EXPECT_EQ(GetESDStatus((serial + " ").c_str(), status), -1);
    EXPECT_GT(clock.slept(), slept);

    // FreeCommObj returns 1. Afterwards the USB entry stays registered but holds no client, and
    // status still gives -1.
    EXPECT_EQ(FreeCommObj(), 1);
    EXPECT_EQ(entryOf(serial).UsbClient, nullptr);  // the entry stays, its client goes
    EXPECT_EQ(GetESDStatus(serial.c_str(), status), -1);

    // Registering over USB again creates a fresh client.
    SetCommParam(serial.c_str(), "OXMAR-TEST-0001", 0, "", 1);
    EXPECT_NE(entryOf(serial).UsbClient, nullptr);
    // Registered again over TCP, it holds no client.
    SetCommParam(serial.c_str(), "127.0.0.1", 5001, "", 0);
    EXPECT_EQ(entryOf(serial).UsbClient, nullptr);
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(RegistryTest, SignParametersAppendTheSlashAndSetTheProblemFolderByTheirRules) {
    // abc is the folder passed here with one slash added. The backup folder already ends in a
    // slash and keeps just that one.
    EXPECT_EQ(SetSignParam((dir.folder() + "abc").c_str(), backup.c_str(), "http://127.0.0.1:9/upload"), 0);
    EXPECT_EQ(CurrentSettings().abcFolder, abc);
    EXPECT_EQ(CurrentSettings().abcBackupFolder, backup);  // one slash, not two
    EXPECT_EQ(CurrentSettings().gsisUrl, "http://127.0.0.1:9/upload");
    // An empty folder and null pointers clear both folders.
    SetSignParam("", nullptr, nullptr);
    EXPECT_EQ(CurrentSettings().abcFolder, "");
    EXPECT_EQ(CurrentSettings().abcBackupFolder, "");

    // Each case runs calls on a cleared problem folder, then checks the problem folder it left and
    // that abcFolder is still abc.
    struct Case {
        const char* name;
        std::function<void()> calls;
        std::string problem;
    };
    // SetSignParamEx with the test folders and an empty URL; only the problem-folder name varies.
    const auto ex = [&](const char* problem) { return SetSignParamEx(abc.c_str(), backup.c_str(), "", problem); };
    const std::vector<Case> cases = {
        {"SetSignParam on a library that never had one", [&] { SetSignParam(abc.c_str(), backup.c_str(), ""); },
         "PROBLEM"},
        {"SetSignParam keeps a folder set before",
         [&] {
             ex("TESTDOCS");
             SetSignParam(abc.c_str(), backup.c_str(), "");
         },
         "TESTDOCS"},
        {"SetSignParamEx with an empty name",
         [&] {
             ex("TESTDOCS");
             ex("");
         },
         "PROBLEM"},
        {"SetSignParamEx with NULL",
         [&] {
             ex("TESTDOCS");
             ex(nullptr);
         },
         "PROBLEM"},
        {"SetSignParamEx with a name that leaves the record folder",
         [&] {
             ex("TESTDOCS");
             EXPECT_EQ(SetSignParamEx("/elsewhere", "/elsewhere", "", "../up"), -1);
         },
         "TESTDOCS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the problem folder gives every case the state of a library that never had one.
        UpdateSettings([](LibrarySettings& settings) { settings.problemFolder.clear(); });
        c.calls();
        EXPECT_EQ(CurrentSettings().problemFolder, c.problem);
        EXPECT_EQ(CurrentSettings().abcFolder, abc);
    }
}

// Only the first character counts. Empty or null text gives '.'.
TEST_F(RegistryTest, DecimalSeparatorIsTheFirstCharacterOrAPoint) {
    const std::vector<std::pair<const char*, char>> cases = {
        {",", ','}, {"", '.'}, {",;.", ','}, {nullptr, '.'}, {";", ';'}, {".", '.'},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text != nullptr ? text : "NULL");
        // The separator is reset to ',' each round, so each '.' result must come from the call
        // under test.
        SetDecimalSeperator(",");
        SetDecimalSeperator(text);
        EXPECT_EQ(CurrentSettings().decimalSeparator, expected);
    }
}

// Codes are split at commas and kept unpadded. Empty codes between commas or at the start stay,
// but one trailing empty code is dropped.
TEST_F(RegistryTest, UncheckListKeepsEmptyCodesBetweenCommasButNotATrailingOne) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"173,,215", {"173", "", "215"}},
        {"173,215,", {"173", "215"}},
        {",173", {"", "173"}},
        {"173", {"173"}},
        {"", {}},
        {nullptr, {}},
        {" 173 ", {" 173 "}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text != nullptr ? text : "NULL");
        // The list is filled first, so the empty and null cases prove the call replaces it with an
        // empty list.
        SetUncheckCustomerTIN("999,998");
        EXPECT_EQ(SetUncheckCustomerTIN(text), 0);
        EXPECT_EQ(CurrentSettings().uncheckList, expected);
    }
}

// Names match regardless of case. An unknown name and a null pair change nothing.
TEST_F(RegistryTest, PromptTextsAreNamedWithoutRegardToCase) {
    SetResStr("SNODATASIGNCFM", "Print anyway?");
    SetResStr("sinfocap", "Question");
    SetResStr("sSomethingElse", "ignored");
    SetResStr(nullptr, nullptr);
    EXPECT_EQ(CurrentSettings().noSignQuestion, "Print anyway?");
    EXPECT_EQ(CurrentSettings().noSignCaption, "Question");
}

// ---------------------------------------------------------------------------
// The log pipe

TEST_F(RegistryTest, LogLinesGoDownThePipeAndAZeroHandleKeepsIt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Handle 0 returns 0; a real descriptor returns 1 and becomes the log target.
    EXPECT_EQ(GetRecv(0), 0);
    EXPECT_EQ(GetRecv(fds[1]), 1);

    // A refused problem folder is one of the library's log lines.
    EXPECT_EQ(SetSignParamEx(abc.c_str(), backup.c_str(), "", "../up"), -1);
    // Each log line arrives as a message id and a text starting with '['.
    const auto first = readPipeMessage(fds[0]);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->msg, 0x1401u);
    EXPECT_EQ(first->text.front(), '[');
    EXPECT_NE(first->text.find("problem folder refused"), std::string::npos) << first->text;

    // Handle 0 returns 0 again, yet the pipe stays the target; the next refused name, "a/b", still
    // arrives on it.
    EXPECT_EQ(GetRecv(0), 0);
    EXPECT_EQ(SetSignParamEx(abc.c_str(), backup.c_str(), "", "a/b"), -1);
    const auto second = readPipeMessage(fds[0]);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->text.find("problem folder refused"), std::string::npos);

    SetMessageTarget(nullptr);  // before the pipe closes
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---------------------------------------------------------------------------
// sealapidll.cfg

class DllConfigTest : public RegistryTest {
protected:
    // The registration pauses are counted on a clock that moves only by them.
    DllConfigTest() {
        ::setenv("SEALAPI_HOME", dir.path().c_str(), 1);
        SetLibraryClock(&pauses);
    }
    // Unsetting SEALAPI_HOME keeps later tests from finding this test's configuration file.
    ~DllConfigTest() override { ::unsetenv("SEALAPI_HOME"); }

    // Writes the file with $0, $1, ... replaced by fresh serials; the serials.
    std::vector<std::string> writeConfig(std::string text, int serials) {
        // Each "$i" mark, every occurrence, becomes the same fresh serial. "0=$0\n[$0]" thus names
        // one ESD in the list and in its own section. The loop ends because a serial contains no
        // '$'.
        std::vector<std::string> names;
        for (int i = 0; i < serials; ++i) {
            names.push_back(NextSerial());
            const std::string mark = "$" + std::to_string(i);
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, mark.size(), names.back());
            }
        }
        dir.write("sealapidll.cfg", text);
        return names;
    }

    ManualClock pauses;
};

// Expected contents of one entry the configuration file registered.
struct Loaded {
    std::string ipAddr;
    std::uint32_t port;
    std::string key;
    bool popDlg;
    bool syncDt;
    std::uint32_t lastZSend;
};

TEST_F(DllConfigTest, RegistersTheListedEsdsOverTcp) {
    struct Case {
        const char* name;
        std::string config;
        int serials;
        // Cases below expect these rules. Keys 0 to EsdCnt-1 are read; a gap is passed over, and
        // keys at or past the count are ignored. Without EsdCnt nothing registers. Section and key
        // names ignore case. A missing section gives address "", port 5001, both flags set and
        // lastZSend 1. A non-numeric Port skips only that ESD.
        std::vector<std::optional<Loaded>> expected;  // per serial; nothing = not registered
    };
    const std::vector<Case> cases = {
        {"all keys given",
         "[ESDSET]\nEsdCnt=1\n0=$0\n[$0]\nIpAddr=127.0.0.1\nPort=6001\nAESKey=00FF\nflgPopDlg=0\nflgSyncDt=0\n"
         "lastZSend=7\n",
         1,
         {Loaded{"127.0.0.1", 6001, "00FF", false, false, 7}}},
        {"defaults of a missing section", "[ESDSET]\nEsdCnt=1\n0=$0\n", 1, {Loaded{"", 5001, "", true, true, 1}}},
        {"two counted, key 1 missing", "[ESDSET]\nEsdCnt=2\n0=$0\n", 1, {Loaded{"", 5001, "", true, true, 1}}},
        {"count smaller than the list", "[ESDSET]\nEsdCnt=1\n0=$0\n1=$1\n", 2,
         {Loaded{"", 5001, "", true, true, 1}, std::nullopt}},
        {"a Port that is not a number skips that ESD",
         "[ESDSET]\nEsdCnt=2\n0=$0\n1=$1\n[$0]\nPort=50x1\n[$1]\nPort=6002\n", 2,
         {std::nullopt, Loaded{"", 6002, "", true, true, 1}}},
        {"names in other case", "[esdset]\nesdcnt=1\n0=$0\n[$0]\nipaddr=127.0.0.5\nport=6003\n", 1,
         {Loaded{"127.0.0.5", 6003, "", true, true, 1}}},
        {"counted keys with a gap", "[ESDSET]\nEsdCnt=3\n2=$0\n", 1, {Loaded{"", 5001, "", true, true, 1}}},
        {"a key beyond the count", "[ESDSET]\nEsdCnt=2\n1=$0\n2=$1\n", 2,
         {Loaded{"", 5001, "", true, true, 1}, std::nullopt}},
        {"a count far beyond the keys", "[ESDSET]\nEsdCnt=2000000000\n0=$0\n", 1,
         {Loaded{"", 5001, "", true, true, 1}}},
        {"no count", "[ESDSET]\n0=$0\n", 1, {std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto serials = writeConfig(c.config, c.serials);
        const std::size_t before = Registry().Size();
        const auto slept = pauses.slept();
        // Reading sealapidll.cfg is part of GetPopupControl, which returns 0 with null arguments
        // too.
        EXPECT_EQ(GetPopupControl(nullptr, nullptr), 0);
        int registered = 0;
        for (std::size_t i = 0; i < serials.size(); ++i) {
            const auto entry = Registry().Find(EsdSerial::AsGiven(serials[i]));
            ASSERT_EQ(entry.has_value(), c.expected[i].has_value()) << "serial " << i;
            if (!entry) {
                continue;
            }
            ++registered;
            const Loaded& want = *c.expected[i];
            EXPECT_EQ(entry->IpAddr, want.ipAddr);
            EXPECT_EQ(entry->IpPort, want.port);
            EXPECT_EQ(entry->aesKey, want.key);
            EXPECT_EQ(entry->kind, 0u);
            EXPECT_EQ(entry->flgPopDlg, want.popDlg);
            EXPECT_EQ(entry->flgSyncDt, want.syncDt);
            EXPECT_EQ(entry->lastZSend, want.lastZSend);
        }
        // The registry grows by exactly the entries found. Entries from earlier cases stay, so the
        // size is compared to the count before this one.
        EXPECT_EQ(Registry().Size(), before + static_cast<std::size_t>(registered));
        // Each registration costs its pause, and only those.
        EXPECT_GE(pauses.slept() - slept, registered * 1000ms);
        EXPECT_LT(pauses.slept() - slept, (registered + 1) * 1000ms);
    }
}

TEST_F(DllConfigTest, GeneralSectionSetsFoldersUrlAndUncheckListButNotTheProblemFolder) {
    // The problem folder is set first so the file's ProblemSubDir can be seen to leave it alone.
    SetSignParamEx(abc.c_str(), backup.c_str(), "", "TESTDOCS");
    writeConfig("[General]\nABC=" + dir.folder() + "other\nABCBackup=" + dir.folder() +
                    "otherbackup/\nUrl=http://127.0.0.1:9/up\nUncheckCustTIN=173,,215\nProblemSubDir=ELSEWHERE\n",
                0);
    EXPECT_EQ(GetPopupControl("ignored", "ignored"), 0);
    const LibrarySettings settings = CurrentSettings();
    // ABC gets a slash appended. ABCBackup already ends in one and keeps just that. UncheckCustTIN
    // is split like SetUncheckCustomerTIN's text.
    EXPECT_EQ(settings.abcFolder, dir.folder() + "other/");
    EXPECT_EQ(settings.abcBackupFolder, dir.folder() + "otherbackup/");
    EXPECT_EQ(settings.gsisUrl, "http://127.0.0.1:9/up");
    EXPECT_EQ(settings.uncheckList, (std::vector<std::string>{"173", "", "215"}));
    EXPECT_EQ(settings.problemFolder, "TESTDOCS");
    // The console itself is shown through the hooks.
    EXPECT_EQ(hooks->informed.size(), 1u);
}

// Without sealapidll.cfg in SEALAPI_HOME, GetPopupControl still returns 0 and leaves the registry
// and settings untouched.
TEST_F(DllConfigTest, WithoutTheFileNothingChanges) {
    SetUncheckCustomerTIN("173");
    const std::size_t before = Registry().Size();
    EXPECT_EQ(GetPopupControl(serial.c_str(), nullptr), 0);
    EXPECT_EQ(Registry().Size(), before);
    EXPECT_EQ(CurrentSettings().abcFolder, abc);
    EXPECT_EQ(CurrentSettings().abcBackupFolder, backup);
    EXPECT_EQ(CurrentSettings().uncheckList, std::vector<std::string>{"173"});
}

}  // namespace
}  // namespace seal::test
