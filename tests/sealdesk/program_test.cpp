// The sealdesk program as a shop's administrator and its service manager use
// it: one station per home, the shutdown on SIGTERM, and the administration
// subcommands against a simulated ESD.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/files.h"
#include "platform/instance.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/road/signjournal.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/childprogram.h"
#include "tests/support/eventually.h"
#include "tests/support/tempdir.h"
#include "tests/support/workbookread.h"
#include "tools/gsissim/server.h"

namespace {

namespace fs = std::filesystem;
using seal::test::ChildProgram;
using seal::test::TempDir;

struct Outcome {
    // runShell fills this from ChildProgram::stop once the output has ended.
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output and standard error together

    // Matches a substring of any single line, so a text split across two lines is not found.
    bool says(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// Runs a shell script to its end: $0 and the positional parameters are args.
Outcome runShell(const std::string& script, const std::vector<std::string>& args) {
    // With sh -c, the first word after the script becomes $0 and the rest become $1 onward, which
    // is why callers put the program's path first in args.
    std::vector<std::string> shellArgs{"-c", script};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    ChildProgram program("/bin/sh", shellArgs);
    Outcome outcome;
    // Output is collected until nextLine gives an empty string; only then is the exit code taken
    // through stop(0).
    for (std::string line = program.nextLine(); !line.empty(); line = program.nextLine()) {
        outcome.lines.push_back(line);
    }
    outcome.exitCode = program.stop(0);
    return outcome;
}

// Runs sealdesk to its end, standard input from a file when one is given;
// its standard error goes where errorsTo sends it (with the output by default).
Outcome runSealdesk(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                    const std::string& errorsTo = "&1") {
    // The input path travels as $1 so the script can shift it away and redirect from it. errorsTo
    // is pasted after 2>, so "&1" merges errors into the lines and "/dev/null" leaves standard
    // output alone for the JSON checks.
    std::vector<std::string> shellArgs{SEALDESK_PROGRAM, input};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runShell("input=$1; shift; exec \"$0\" \"$@\" <\"$input\" 2>" + errorsTo, shellArgs);
}

// Runs a program to its end.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs{program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    // 2>&1 puts the program's errors among the lines that says searches.
    return runShell("exec \"$0\" \"$@\" 2>&1", shellArgs);
}

// Reads the station's output until a line holds the text; false at its end.
bool waitForLine(ChildProgram& station, const std::string& text) {
    // Lines before the match are used up, so a later wait on the same station reads on from after
    // it. Texts must therefore be awaited in the order the station writes them.
    for (std::string line = station.nextLine(); !line.empty(); line = station.nextLine()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The program's standard output read strictly as one JSON document (no
// comments, nothing after it, strings valid UTF-8); a failed expectation and
// null when it is not one.
nlohmann::json jsonOutput(const Outcome& outcome) {
    std::string text;
    for (const auto& line : outcome.lines) {
        // The lines are joined back with newlines so that a document spread over several lines
        // still parses, while the size check separately insists on one line.
        text += line + "\n";
    }
    EXPECT_EQ(outcome.lines.size(), 1u) << "one line";
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        ADD_FAILURE() << "not one JSON document (" << error.what() << "): " << text;
        // A caller's .at on this null throws, which ends that test with an error rather than with
        // wrong values.
        return nullptr;
    }
}

// A journal entry the road holds for a person, as it leaves one: begun (and,
// for Signed, with the ESD's reply kept), then held after tries tries.
std::int64_t holdEntry(const std::string& home, const seal::station::TJournalEntry& document,
                       seal::station::JournalState state, const std::string& reason, int tries = 1) {
    using seal::station::JournalState;
    seal::station::SignJournal journal(home);
    // Only Answering opens the entry with BeginAnswering. Signing and Signed both start with
    // BeginSigning, and Signed then has the ESD's reply recorded.
    const std::int64_t id =
        state == JournalState::Answering ? journal.BeginAnswering(document) : journal.BeginSigning(document);
    if (state == JournalState::Signed) {
        journal.MarkSigned(id, "SIGNATURE");
    }
    // Each Hold counts one try, which queue later shows as "3 tries" for three calls; the time
    // given is an hour back.
    for (int i = 0; i < tries; ++i) {
        journal.Hold(id, reason, std::time(nullptr) - 3600);
    }
    return id;
}

TEST(ProgramWindowsTest, TheStationProgramLinksNoWidgetLibrary) {
    // ldd lists the shared libraries the program loads, and no line of that list may name a Qt 6
    // library.
    const Outcome linked = runProgram("/usr/bin/ldd", {SEALDESK_PROGRAM});
    ASSERT_EQ(linked.exitCode, 0);
    EXPECT_FALSE(linked.says("libQt6")) << ::testing::PrintToString(linked.lines);
}

TEST(ProgramWindowsTest, WithoutADisplayItSaysSoAndSuggestsHeadless) {
    // Only a build that placed sealdesk-gui beside the program has a windowed mode that can fail
    // this way.
    if (!std::filesystem::exists(std::filesystem::path(SEALDESK_PROGRAM).parent_path() / "sealdesk-gui")) {
        GTEST_SKIP() << "this build has no windows";
    }
    TempDir temp;
    // env -u clears each display variable for the child alone, so the program sees no X11 or
    // Wayland display and no forced Qt platform.
    const Outcome started = runProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                                        "QT_QPA_PLATFORM", SEALDESK_PROGRAM, "--home",
                                                        temp.folder() + "home/"});
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_TRUE(started.says("no display")) << ::testing::PrintToString(started.lines);
    EXPECT_TRUE(started.says("sealdesk --headless"));
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh serial and its own simulated ESD, and a home prepared with no ESD
        // rows.
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, {});
        keyFile_ = temp_.write("key.txt", key_ + "\n").string();
    }

    std::vector<std::string> withHome(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--home", home_});
        return args;
    }

    TempDir temp_;
    std::string serial_;
    std::unique_ptr<seal::esdsim::Simulator> esd_;
    std::string home_;
    // 64 hexadecimal characters. The tests search outputs, logs and tables for this exact text to
    // show that it never appears.
    const std::string key_ = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    std::string keyFile_;
};

TEST_F(ProgramTest, OneStationPerHomeAndSigtermEndsItInOrder) {
    // The first station owns the home. Its lines are read only up to the start message, which
    // leaves the rest for the later waits.
    ChildProgram first(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(first, "Application Starting..."));

    // A second start on the same home exits 0 after saying the station already runs, and the
    // running station logs that it was asked to show.
    const Outcome second = runSealdesk(withHome({"--headless"}));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.says("already runs")) << (second.lines.empty() ? "" : second.lines[0]);
    EXPECT_TRUE(waitForLine(first, "asked to show"));

    // SIGTERM must end the station with exit 0 and leave both the start and the end line in its
    // saved log.
    EXPECT_EQ(first.stop(SIGTERM), 0);
    const auto saved = seal::test::SavedLogLines(home_);
    const auto has = [&](const std::string& text) {
        return std::any_of(saved.begin(), saved.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Application Starting..."));
    EXPECT_TRUE(has("Application end."));
}

TEST_F(ProgramTest, AnEsdIsAddedTestedListedAndRemoved) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    // --key - reads the key from standard input, which here is the key file.
    const Outcome added = runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-", "--name", "Till 1"}), keyFile_);
    ASSERT_EQ(added.exitCode, 0) << (added.lines.empty() ? "" : added.lines[0]);

    const Outcome tested = runSealdesk(withHome({"esd", "test", serial_}));
    EXPECT_EQ(tested.exitCode, 0);
    EXPECT_TRUE(tested.says("Test OK"));

    const Outcome listed = runSealdesk(withHome({"esd", "list"}));
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.says(serial_));
    EXPECT_TRUE(listed.says("Till 1"));
    EXPECT_FALSE(listed.says(key_)) << "the key is never shown";

    const Outcome status = runSealdesk(withHome({"status"}));
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.says("reachable, status 000 000 000"));

    // Options take two digits: "03" passes here, while "3" is among the bad arguments that exit 2.
    EXPECT_EQ(runSealdesk(withHome({"esd", "options", serial_, "03"})).exitCode, 0);
    // Removing the ESD again finds nothing and exits 1, a failure but not a usage error.
    EXPECT_EQ(runSealdesk(withHome({"esd", "remove", serial_})).exitCode, 0);
    EXPECT_EQ(runSealdesk(withHome({"esd", "remove", serial_})).exitCode, 1);
    EXPECT_TRUE(runSealdesk(withHome({"esd", "list"})).says("No ESD is configured"));
}

TEST_F(ProgramTest, ATestOfAnEsdThatDoesNotAnswerFails) {
    const std::string silent = seal::test::FreshSerial();
    // Nothing is expected to listen on port 1. Adding the ESD still succeeds, but both the test
    // and status end with exit 1.
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", silent, "--tcp", "127.0.0.1:1"})).exitCode, 0);
    const Outcome tested = runSealdesk(withHome({"esd", "test", silent}));
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_TRUE(tested.says("Test Fail"));
    EXPECT_EQ(runSealdesk(withHome({"status"})).exitCode, 1);
}

TEST_F(ProgramTest, TheKeyTravelsOnlyThroughStandardInputAndIsNeverWrittenToALog) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    const Outcome onLine = runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", key_}));
    // A key typed on the command line is a usage error (exit 2) whose message points to standard
    // input. A five-digit key read from a file is refused the same way.
    EXPECT_EQ(onLine.exitCode, 2);
    EXPECT_TRUE(onLine.says("standard input"));

    const std::string badKey = temp_.write("bad.txt", "12345\n").string();
    EXPECT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), badKey).exitCode, 2);

    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Application Starting..."));
    // With a station running, add changes the settings and the station reloads them. The two waits
    // must come in this order, the ESD line first.
    const Outcome added = runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), keyFile_);
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_TRUE(added.says("reloaded"));
    // The running station takes the new ESD as the settings page's Save does.
    EXPECT_TRUE(waitForLine(station, "ESD " + serial_ + " on 127.0.0.1:"));
    EXPECT_TRUE(waitForLine(station, "ESD Setting save"));
    EXPECT_EQ(station.stop(SIGTERM), 0);

    // Both the log files and the LogRec table are searched for the key, after the station has
    // stopped and written its last lines.
    for (const auto& line : seal::test::SavedLogLines(home_)) {
        EXPECT_EQ(line.find(key_), std::string::npos) << line;
    }
    seal::station::TDataMod data(home_);
    for (const auto& row : seal::test::TableLines(data, "LogRec", temp_.folder())) {
        EXPECT_EQ(row.find(key_), std::string::npos) << row;
    }
}

TEST_F(ProgramTest, DropHandsAnInvoiceToTheRunningStationAndPrintsItsAnswer) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), keyFile_).exitCode, 0);
    seal::test::AddInvoiceRule(home_);
    // The invoice ends in a #E# line of fiscal fields. The note has no such line and is refused
    // with status 000 000 007, so only one document reaches the simulator.
    const std::string invoice = temp_.write("invoice.txt", "INVOICE 1\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;1;"
                                                          "10,00;0;0;0;0;2,40;0;0;0;12,40;EUR").string();
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Application Starting..."));

    // drop waits up to 30 seconds for the station's answer and prints it after the command's path;
    // the answer lines keep their carriage returns.
    const Outcome signedOne = runSealdesk(withHome({"drop", invoice, "--timeout", "30"}));
    EXPECT_EQ(signedOne.exitCode, 0);
    ASSERT_EQ(signedOne.lines.size(), 9u) << "the command's path, then the eight answer lines";
    EXPECT_EQ(signedOne.lines[1], "0\r");
    EXPECT_EQ(signedOne.lines[7], serial_ + "\r");
    const Outcome refused = runSealdesk(withHome({"drop", note, "--timeout", "30"}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.says("000 000 007"));
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
    EXPECT_EQ(station.stop(SIGTERM), 0);
}

TEST_F(ProgramTest, QueueShowsWhatWaitsAndWhatCouldNotBeSigned) {
    // The queue starts empty, so the waiting command seen next can only be the one drop leaves.
    EXPECT_TRUE(runSealdesk(withHome({"queue"})).says("No command waits"));
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    // No station runs: the command waits, and drop says so after its time-out.
    const Outcome dropped = runSealdesk(withHome({"drop", note, "--timeout", "1"}));
    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_TRUE(dropped.says("no answer"));
    // The command file stays in the Request folder after drop gives up, and queue lists it by its
    // Commanddrop name.
    const Outcome waiting = runSealdesk(withHome({"queue"}));
    EXPECT_EQ(waiting.exitCode, 0);
    EXPECT_TRUE(waiting.says("Commanddrop"));
    EXPECT_TRUE(waiting.says("waiting"));

    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    // The ESD is added without a key. The station started next finds the waiting note, logs it as
    // invalid and answers it.
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint})).exitCode, 0);
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Invalid txt document file."));
    // The answer follows the log line: the command goes once it is given.
    EXPECT_TRUE(seal::test::Eventually([&] { return runSealdesk(withHome({"queue"})).says("No command waits"); }));
    EXPECT_EQ(station.stop(SIGTERM), 0);
    // After the stop the command is gone, and the note counts among the documents not signed, with
    // the log's reason.
    const Outcome after = runSealdesk(withHome({"queue"}));
    EXPECT_TRUE(after.says("Not signed (1)")) << (after.lines.empty() ? "" : after.lines.back());
    EXPECT_TRUE(after.says("Invalid txt document file."));
}

// A command file whose name cannot be served (a control character in it) is
// not passed over in silence: queue lists it as refused, in text and JSON.
TEST_F(ProgramTest, QueueListsCommandFilesRefusedByTheirNames) {
    EXPECT_TRUE(runSealdesk(withHome({"queue"})).says("No command waits"));
    // The Request folder comes from the home's settings; it is created here because no station has
    // run.
    const std::string request = seal::station::ReadConfig(home_).RequestFile;
    std::filesystem::create_directories(request);
    // The literal is split after \x1B because a hex escape takes every hex digit that follows.
    // Written as one piece, \x1B1 would be a single escape and the name would lose its 1.
    const std::string name = "Command\x1B" "1.txt";
    ASSERT_TRUE(seal::writeFileExclusive(request + name, "?\r\n"));
    const Outcome text = runSealdesk(withHome({"queue"}));
    EXPECT_TRUE(text.says("Refused (1)"));
    EXPECT_TRUE(text.says("Command\\x1B1.txt")) << "shown without the control character itself";
    // JSON gives the name byte for byte, control character included, while the text form escaped
    // it.
    const auto json = jsonOutput(runSealdesk(withHome({"queue", "--json"}), "/dev/null", "/dev/null"));
    ASSERT_EQ(json.at("refused").size(), 1u);
    EXPECT_EQ(json.at("refused").at(0).at("file"), name);
}

// Monitoring reads --json: one document on standard output, its texts valid
// UTF-8 whatever the station holds (here a name, a file name and a reason with
// a quote, a backslash and the CP1253 byte of a Greek capital alpha).
TEST_F(ProgramTest, StatusSaysWhatTheRunningStationWorksOnWithout) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), keyFile_).exitCode, 0);
    // Errors go to /dev/null so the lines hold only what jsonOutput must parse.
    const auto json = [&](std::vector<std::string> args) {
        return runSealdesk(withHome(std::move(args)), "/dev/null", "/dev/null");  // standard output alone
    };
    const Outcome alone = json({"status", "--json"});
    EXPECT_EQ(alone.exitCode, 0);
    // With no station running, the station object says so and carries an empty notices array.
    EXPECT_EQ(jsonOutput(alone).at("station"), (nlohmann::json{{"running", false}, {"notices", nlohmann::json::array()}}));

    // With THDCOUNT set to 1000 the station still starts, and it reports the setting as a notice.
    ASSERT_EQ(runSealdesk(withHome({"config", "set", "General", "THDCOUNT", "1000"})).exitCode, 0);
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Application Starting..."));
    const Outcome running = json({"status", "--json"});
    EXPECT_EQ(running.exitCode, 1) << "a station working on in a lesser way is no all-clear";
    const auto said = jsonOutput(running).at("station");
    EXPECT_EQ(said.at("running"), true);
    ASSERT_EQ(said.at("notices").size(), 1u);
    // The notice names the setting and its value; the text form prints it indented after a "!".
    EXPECT_NE(said.at("notices")[0].get<std::string>().find("THDCOUNT=1000"), std::string::npos);
    EXPECT_TRUE(runSealdesk(withHome({"status"})).says("  ! [General] THDCOUNT=1000"));
    EXPECT_EQ(station.stop(SIGTERM), 0);
}

TEST_F(ProgramTest, StatusQueueAndSrptListPrintOneJsonDocumentOfTheStationsState) {
    // odd holds one raw byte above 127 after the quote and backslash. oddUtf8 is the same text as
    // the JSON must carry it, with two UTF-8 bytes in place of that byte.
    const std::string odd = "Till \"1\" \\ \xC1";
    const std::string oddUtf8 = "Till \"1\" \\ \xCE\x91";
    const auto json = [&](std::vector<std::string> args) {
        return runSealdesk(withHome(std::move(args)), "/dev/null", "/dev/null");  // standard output alone
    };
    // Before any ESD row exists, the esds array is present but empty.
    EXPECT_EQ(jsonOutput(json({"status", "--json"})).at("esds"), nlohmann::json::array()) << "no ESD yet";

    auto esd = seal::test::EsdRow(serial_, esd_->port());
    esd.EsdName = odd;
    esd.aesKey = key_;
    // The row is written straight into the home with the odd name and the key, without going
    // through esd add and its checks.
    seal::test::PrepareHome(home_, {esd});
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    // With no station running, the drop times out after one second and leaves its command waiting;
    // queue lists that command below.
    ASSERT_EQ(runSealdesk(withHome({"drop", note, "--timeout", "1"})).exitCode, 1) << "no station takes it";
    {
        seal::station::TDataMod data(home_);
        // The odd bytes go into an unsigned row's reason and document name and into an S report's
        // file path.
        data.AppendUnsigned(odd, odd + ".txt");
        data.AddSRpt(serial_, "0001", home_ + odd + "_s.txt");
    }

    const Outcome status = json({"status", "--json"});
    EXPECT_EQ(status.exitCode, 0);
    const auto esds = jsonOutput(status).at("esds");
    ASSERT_EQ(esds.size(), 1u);
    EXPECT_EQ(esds[0].at("esdNo"), serial_);
    EXPECT_EQ(esds[0].at("name"), oddUtf8);
    EXPECT_EQ(esds[0].at("connection"), "tcp 127.0.0.1:" + std::to_string(esd_->port()));
    EXPECT_EQ(esds[0].at("reachable"), true);
    EXPECT_EQ(esds[0].at("state"), "read");
    // statusBytes packs the status without spaces, while statusText keeps the spaced form.
    EXPECT_EQ(esds[0].at("statusBytes"), "000000");
    EXPECT_EQ(esds[0].at("statusText"), "000 000 000");
    EXPECT_EQ(esds[0].at("totalZReports"), 0);
    EXPECT_EQ(esds[0].at("dailySignatures"), 0);
    EXPECT_FALSE(status.says(key_)) << "the key is never shown";

    const auto queue = jsonOutput(json({"queue", "--json"}));
    ASSERT_EQ(queue.at("commands").size(), 1u);
    const auto& command = queue.at("commands")[0];
    EXPECT_EQ(command.at("file").get<std::string>().rfind("Commanddrop", 0), 0u) << command.at("file");
    EXPECT_EQ(command.at("state"), "waiting");
    // The waiting command has no journal entry yet, so its ESD, journal ID and hold are null
    // rather than absent.
    EXPECT_TRUE(command.at("esdNo").is_null());
    EXPECT_TRUE(command.at("ageSeconds").is_number() && command.at("ageSeconds") >= 0) << command.at("ageSeconds");
    EXPECT_TRUE(command.at("journalId").is_null());
    EXPECT_TRUE(command.at("held").is_null());
    EXPECT_EQ(queue.at("held").size(), 0u);
    ASSERT_EQ(queue.at("notSigned").size(), 1u);
    EXPECT_EQ(queue.at("notSigned")[0].at("docName"), oddUtf8 + ".txt");
    EXPECT_EQ(queue.at("notSigned")[0].at("reason"), oddUtf8);

    // srpt list filters by --esd: the known ESD gives the one report added above, as Unsent, and
    // an unknown ESD gives an empty array.
    const auto reports = jsonOutput(json({"srpt", "list", "--esd", serial_, "--json"})).at("reports");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at("esdNo"), serial_);
    EXPECT_EQ(reports[0].at("zNo"), 1);
    EXPECT_EQ(reports[0].at("status"), "Unsent");
    EXPECT_EQ(reports[0].at("sFile"), home_ + oddUtf8 + "_s.txt");
    EXPECT_EQ(jsonOutput(json({"srpt", "list", "--esd", "ES000000009", "--json"})).at("reports"),
              nlohmann::json::array());

    // An ESD that does not answer: exit 1 as in the text form, and still a document.
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", seal::test::FreshSerial(), "--tcp", "127.0.0.1:1"})).exitCode, 0);
    const Outcome partly = json({"status", "--json"});
    EXPECT_EQ(partly.exitCode, 1);
    const auto both = jsonOutput(partly).at("esds");
    // The second ESD follows the first in the array, and its statusText is null because no status
    // was read.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].at("reachable"), false);
    EXPECT_TRUE(both[1].at("statusText").is_null());
}

// The held documents' fixtures: a document of its own files under the temporary
// folder, outside the Request folder, so that no worker takes it.
class HeldProgramTest : public ProgramTest {
protected:
    // Each document uses number in its command, invoice and answer names. Only the invoice file is
    // written, and zNo is 1.
    seal::station::TJournalEntry document(const std::string& number) const {
        seal::station::TJournalEntry entry;
        entry.command = temp_.folder() + "Command" + number + ".txt";
        entry.invoice = temp_.write("Invoice" + number + ".txt", "INVOICE " + number + "\r\n").string();
        entry.answer = temp_.folder() + "Answer" + number + ".txt";
        entry.esdNo = serial_;
        entry.zNo = 1;
        return entry;
    }
    // A fresh journal is opened for each look, so it sees what the program wrote; the result is
    // empty once the entry is gone.
    std::optional<seal::station::TJournalEntry> entry(std::int64_t id) const {
        return seal::station::SignJournal(home_).Get(id);
    }
    // Builds queue <action> <id>, followed by any extra flags.
    Outcome queue(const std::string& action, std::int64_t id, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{"queue", action, std::to_string(id)};
        args.insert(args.end(), more.begin(), more.end());
        return runSealdesk(withHome(args));
    }
    // The release a person asked for took place: the entry is gone, its
    // invoice under Unsigned with the reason, and the answer "1" given.
    void expectReleased(std::int64_t id, const seal::station::TJournalEntry& document, const std::string& reason) {
        EXPECT_FALSE(entry(id)) << "entry " << id << " is gone";
        const auto unsignedRows = seal::station::TDataMod(home_).ListUnsigned();
        EXPECT_TRUE(std::any_of(unsignedRows.begin(), unsignedRows.end(),
                                [&](const auto& row) { return row.reason.find(reason) != std::string::npos; }))
            << "the release is among the unsigned documents with its reason";
        // A missing answer file reads as empty and so fails the check, since a release must leave
        // an answer that starts with 1.
        const std::string answer = std::filesystem::exists(document.answer) ? TempDir::read(document.answer) : "";
        EXPECT_EQ(answer.substr(0, 1), "1") << answer;
    }
};

TEST_F(HeldProgramTest, QueueListsTheHeldDocumentsWithWhyAndSinceWhen) {
    using seal::station::JournalState;
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    // No station takes the note, so its command waits and can be tied to a held entry.
    ASSERT_EQ(runSealdesk(withHome({"drop", note, "--timeout", "1"})).exitCode, 1) << "no station takes it";
    const auto before = jsonOutput(runSealdesk(withHome({"queue", "--json"}), "/dev/null", "/dev/null"));
    ASSERT_EQ(before.at("commands").size(), 1u);
    auto waiting = document("0001");
    // Pointing the entry's command at the waiting file's full path lets queue show the hold on
    // that command's line.
    waiting.command =
        before.at("requestFolder").get<std::string>() + before.at("commands")[0].at("file").get<std::string>();
    const auto heldId = holdEntry(home_, waiting, JournalState::Signing, "the ESD does not answer", 3);
    // Its command file is gone: only the journal knows it.
    const auto goneId = holdEntry(home_, document("0002"), JournalState::Signed, "the disk is full");

    const Outcome text = runSealdesk(withHome({"queue"}));
    EXPECT_EQ(text.exitCode, 0);
    const auto lineWith = [&](const std::string& part) {
        const auto found = std::find_if(text.lines.begin(), text.lines.end(),
                                        [&](const std::string& line) { return line.find(part) != std::string::npos; });
        return found == text.lines.end() ? std::string() : *found;
    };
    // The text line gives the entry ID, the hold's clock time, the number of tries and the reason,
    // in that order.
    EXPECT_TRUE(std::regex_search(lineWith("Commanddrop"),
                                  std::regex("entry " + std::to_string(heldId) +
                                             " held since \\d\\d:\\d\\d, 3 tries: the ESD does not answer")))
        << lineWith("Commanddrop");
    EXPECT_TRUE(text.says("Held (2)"));
    const std::string gone = lineWith("Command0002.txt");
    // One hold prints as "1 try", in the singular.
    for (const std::string& part : {std::to_string(goneId), serial_, std::string("1 try"), std::string("the disk is full")}) {
        EXPECT_NE(gone.find(part), std::string::npos) << part << " in: " << gone;
    }

    const auto json = jsonOutput(runSealdesk(withHome({"queue", "--json"}), "/dev/null", "/dev/null"));
    const auto& command = json.at("commands").at(0);
    EXPECT_EQ(command.at("state"), "signing") << "the fields monitoring reads stay as they were";
    EXPECT_EQ(command.at("esdNo"), serial_);
    EXPECT_EQ(command.at("journalId"), heldId);
    EXPECT_EQ(command.at("held").at("reason"), "the ESD does not answer");
    EXPECT_EQ(command.at("held").at("attempts"), 3);
    // since is an ISO 8601 time to the second with a signed UTC offset.
    const std::regex iso("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");
    const auto since = command.at("held").at("since").get<std::string>();
    EXPECT_TRUE(std::regex_match(since, iso)) << since;
    const auto held = json.at("held");
    ASSERT_EQ(held.size(), 2u);
    // held lists both entries, with the one that has no command file second.
    EXPECT_EQ(held[1].at("journalId"), goneId);
    EXPECT_EQ(held[1].at("file"), "Command0002.txt");
    EXPECT_EQ(held[1].at("esdNo"), serial_);
    EXPECT_EQ(held[1].at("state"), "signed");
    EXPECT_EQ(held[1].at("reason"), "the disk is full");
    EXPECT_EQ(held[1].at("attempts"), 1);
    EXPECT_TRUE(std::regex_match(held[1].at("since").get<std::string>(), iso));
}

// What the command line decides from the journal alone, with or without a
// station: the ID must be held, an entry that may hold a signature is
// released only on confirmation, one the ESD signed never.
TEST_F(HeldProgramTest, RetryAndReleaseRefuseWhatTheJournalForbidsAndReleaseWithoutAStation) {
    using seal::station::JournalState;
    // Three entries: one held while signing, one held after the ESD signed, and one begun but
    // never held.
    const auto signing = document("0001");
    const auto signingId = holdEntry(home_, signing, JournalState::Signing, "the ESD's record could not be read back");
    const auto signedId = holdEntry(home_, document("0002"), JournalState::Signed, "the disk is full");
    seal::station::TJournalEntry notHeld = document("0003");
    const auto notHeldId = seal::station::SignJournal(home_).BeginSigning(notHeld);
    // Each case gives the expected exit code and a piece of the message; every refusal exits 1.
    const struct {
        std::string action;
        std::int64_t id;
        std::vector<std::string> more;
        int exitCode;
        std::string says;
    } cases[] = {
        {"release", signingId, {}, 1, "sign it again: twice"},
        {"release", signedId, {}, 1, "use retry"},
        {"release", signedId, {"--confirm-unsigned"}, 1, "use retry"},
        {"retry", 999, {}, 1, "no held document has journal ID 999"},
        {"release", 999, {"--confirm-unsigned"}, 1, "no held document has journal ID 999"},
        {"release", notHeldId, {"--confirm-unsigned"}, 1, "no held document"},
        {"retry", signingId, {}, 0, "again at its next start"},
    };
    // release without --confirm-unsigned is refused for a Signing entry, and a Signed entry is
    // never released, confirmed or not. Unknown IDs and unheld IDs are refused alike. retry with
    // no station running exits 0 and leaves the entry for the next start.
    for (const auto& c : cases) {
        const Outcome outcome = queue(c.action, c.id, c.more);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.action << " " << c.id;
        EXPECT_TRUE(outcome.says(c.says)) << c.action << " " << c.id << ": " << ::testing::PrintToString(outcome.lines);
    }
    // No case removed an entry, the retry included.
    EXPECT_TRUE(entry(signingId) && entry(signedId) && entry(notHeldId)) << "nothing was released";

    // Only now, with the confirmation, does release go through, and no station is running.
    const Outcome released = queue("release", signingId, {"--confirm-unsigned"});
    EXPECT_EQ(released.exitCode, 0) << ::testing::PrintToString(released.lines);
    EXPECT_TRUE(released.says("released"));
    expectReleased(signingId, signing, "the ESD's record could not be read back");
}

TEST_F(HeldProgramTest, TheRunningStationTakesRetryAndReleaseAndIgnoresBadRequests) {
    using seal::station::JournalState;
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), keyFile_).exitCode, 0);
    // The API's line comes once the station and its road have started (the
    // road's start settles what the journal holds then).
    ASSERT_EQ(runSealdesk(withHome({"config", "set", "Api", "Listen", "127.0.0.1:0"})).exitCode, 0);
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "serves on 127.0.0.1:"));
    // Held while the station runs: its start settles nothing of them.
    const auto signing = document("0001");
    const auto signingId = holdEntry(home_, signing, JournalState::Signing, "the ESD's record could not be read back");
    const auto signedId = holdEntry(home_, document("0002"), JournalState::Signed, "the disk is full");

    const std::string id = std::to_string(signingId);
    for (const std::string& request :
         {"release " + id + " bob now", "release " + id + " bo b confirm", "release " + id + "  bob confirm",
          "release " + id + " bob confirm extra", "release -" + id + " bob confirm", "release " + id + " b\tob confirm",
          "release " + id + " bob confirm\r", "release 0x" + id + " bob confirm", "RELEASE " + id + " bob confirm",
          "release " + id + " bob", "retry " + id + " now", std::string("retry")}) {
        // Each request changes one part of the form: a word other than confirm, a name with a
        // space or a tab, a doubled space, an extra word, a sign, a trailing CR, a 0x prefix,
        // capitals, a missing word, or a bare retry. Each still gets the station's usual reply, so
        // only the log and the journal show that it was ignored.
        EXPECT_EQ(seal::sendInstanceRequest(home_, request), seal::kStationReply) << request;
    }
    EXPECT_TRUE(waitForLine(station, "Request ignored"));
    EXPECT_TRUE(entry(signingId)) << "no bad request released it";

    const Outcome refused = queue("release", signingId);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.says("sign it again")) << "refused before the station is asked";
    EXPECT_TRUE(entry(signingId));

    // With the confirmation, the release goes through the running station and leaves the same
    // traces as it does without a station.
    const Outcome released = queue("release", signingId, {"--confirm-unsigned"});
    EXPECT_EQ(released.exitCode, 0) << ::testing::PrintToString(released.lines);
    EXPECT_TRUE(released.says("released"));
    expectReleased(signingId, signing, "the ESD's record could not be read back");

    // The ESD signed it: a retry files its records again, and the journal shows the try.
    const auto before = entry(signedId);
    ASSERT_TRUE(before);
    const Outcome retried = queue("retry", signedId);
    const auto after = entry(signedId);
    // A retry may end the entry or record another try; either one shows that the station acted on
    // it.
    EXPECT_TRUE(!after || after->attempts != before->attempts) << ::testing::PrintToString(retried.lines);
    EXPECT_EQ(station.stop(SIGTERM), 0);
}

TEST_F(ProgramTest, SettingsAreReadAndWrittenOneByOne) {
    // Section and key names are matched regardless of case: General/GSISUrl is read back as
    // general/gsisurl.
    EXPECT_EQ(runSealdesk(withHome({"config", "set", "General", "GSISUrl", "http://127.0.0.1:9/upload"})).exitCode, 0);
    const Outcome value = runSealdesk(withHome({"config", "get", "general", "gsisurl"}));
    EXPECT_EQ(value.exitCode, 0);
    ASSERT_FALSE(value.lines.empty());
    EXPECT_EQ(value.lines[0], "http://127.0.0.1:9/upload");
    // Folder exFolder reads back as the single line PROBLEM.
    EXPECT_EQ(runSealdesk(withHome({"config", "get", "Folder", "exFolder"})).lines.at(0), "PROBLEM");
}

TEST_F(ProgramTest, BadArgumentsGetOneLineAndExitTwo) {
    // Each case is a usage error. Among them are an unknown word or option, a serial too short,
    // port 0, no transport or two, a one-digit option byte, and a missing value or an extra word.
    // Others are a path inside a serial, an impossible date such as 2024-02-30 or an hour of
    // 24:00, two output files, a range with too few or too many numbers, and an unknown report
    // kind.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"--bogus"},
        {"esd", "add", "SHORT", "--tcp", "127.0.0.1:5001"},
        {"esd", "add", "ES000000001", "--tcp", "127.0.0.1:0"},
        {"esd", "add", "ES000000001"},
        {"esd", "add", "ES000000001", "--tcp", "127.0.0.1:5001", "--usb", "dev"},
        {"esd", "options", "ES000000001", "3"},
        {"esd", "teleport"},
        {"config", "get", "General"},
        {"backup"},
        {"status", "extra"},
        {"ereport"},
        {"ereport", "../ES000000001"},
        {"ereport", "ES000000001", "--z", "1"},
        {"ereport", "ES000000001", "--z", "1", "x"},
        {"ereport", "ES000000001", "--z", "1", "2", "--no", "1", "2"},
        {"ereport", "ES000000001", "--date", "2024-02-30", "2024-03-01"},
        {"ereport", "ES000000001", "--date", "2024-03-01T24:00", "2024-03-02"},
        {"ereport", "ES000000001", "--csv", "a.csv", "--xlsx", "a.xlsx"},
        {"finreport", "ES000000001", "--no", "1", "2"},
        {"finreport", "ES000000001", "--today", "--z", "1", "2"},
        {"report"},
        {"report", "weekly"},
        {"report", "z", "--esd", "ES000000009"},
        {"report", "z", "--from", "1"},
        {"report", "fiscal-by-date", "--from", "2024-01-01"},
        {"report", "x", "--to", "many"},
        {"srpt"},
        {"srpt", "resend"},
        {"srpt", "send-from", "ES000000009", "3"},
        {"srpt", "list", "extra"},
        {"srpt", "send", "--json"},
        {"queue", "--jsn"},
        {"queue", "purge", "1"},
        {"queue", "retry"},
        {"queue", "retry", "x1"},
        {"queue", "release", "0"},
        {"queue", "release", "1", "--confirm"},
        {"queue", "retry", "1", "--confirm-unsigned"},
        // The key from standard input (here empty), a value that would start another line of the file, a host
        // no name can be.
        {"esd", "add", "ES000000001", "--tcp", "127.0.0.1:5001", "--key", "-"},
        {"config", "set", "General", "GSISUrl", "http://127.0.0.1/\n[General]\nTHDCOUNT=9"},
        {"esd", "add", "ES000000001", "--tcp", std::string(254, 'h') + ":5001"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = runSealdesk(withHome(args));
        // The exit code alone tells a usage error from a failure, which exits 1, and the message
        // begins with "sealdesk: " on the first line.
        EXPECT_EQ(outcome.exitCode, 2) << args[0];
        ASSERT_FALSE(outcome.lines.empty()) << args[0];
        EXPECT_EQ(outcome.lines[0].rfind("sealdesk: ", 0), 0u) << outcome.lines[0];
    }
}

// A station that could never sign refuses to start with one line naming the
// file or folder at fault and exit 3, which its service unit does not restart:
// running on would look healthy to the service manager. (timeout ends a
// station that runs on instead: exit 124.)
TEST_F(ProgramTest, AStationThatCannotWorkRefusesToStartNamingWhatIsWrong) {
    const std::string plainFile = temp_.write("plain", "not a folder").string();
    // For a folder of 5,000 characters the message names the setting, not the path.
    const std::string longFolder = temp_.folder() + std::string(5000, 'r') + "/";
    struct Case {
        const char* what;
        // spoil breaks one thing in the home. An ASSERT inside it returns from the lambda only, so
        // the case runs on and fails on its own checks.
        std::function<void()> spoil;
        std::string named;
    };
    const Case cases[] = {
        {"Request folder under a plain file",
         [&] { ASSERT_TRUE(seal::station::WriteConfigValue(home_, "Folder", "RequestFile", plainFile + "/Request/")); },
         "Request folder " + plainFile + "/Request/"},
        {"Request folder of 5,000 characters",
         [&] { ASSERT_TRUE(seal::station::WriteConfigValue(home_, "Folder", "RequestFile", longFolder)); },
         "[Folder] RequestFile"},
        {"Answer folder under a plain file",
         [&] { ASSERT_TRUE(seal::station::WriteConfigValue(home_, "Folder", "AnswerFile", plainFile + "/Answer/")); },
         "Answer folder " + plainFile + "/Answer/"},
        {"empty database", [&] { temp_.write("home/Data/sealdata.db", ""); }, "database " + home_ + "Data/sealdata.db"},
        {"database that is not one", [&] { temp_.write("home/Data/sealdata.db", std::string(4096, 'x')); },
         "database " + home_ + "Data/sealdata.db"},
        {"journal that is not one", [&] { temp_.write("home/Data/journal.db", std::string(4096, 'x')); },
         "journal " + home_ + "Data/journal.db"},
        // Cut short by a crash or a full disk: SQLite would make it anew, and
        // what was being signed could no longer be settled.
        {"empty journal", [&] { temp_.write("home/Data/journal.db", ""); },
         "journal " + home_ + "Data/journal.db is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a newly prepared home, so only its own spoil can be at fault.
        fs::remove_all(home_);
        seal::test::PrepareHome(home_, {});
        c.spoil();
        // timeout ends a station that runs on after 30 seconds with exit 124, which fails the exit
        // code check instead of hanging the test.
        const Outcome started = runProgram("/usr/bin/timeout", {"30", SEALDESK_PROGRAM, "--home", home_, "--headless"});
        EXPECT_EQ(started.exitCode, 3);
        ASSERT_FALSE(started.lines.empty());
        // The last line, not the first, names the fault, since the station may print other lines
        // before it.
        EXPECT_EQ(started.lines.back().rfind("sealdesk: ", 0), 0u) << started.lines.back();
        EXPECT_NE(started.lines.back().find(c.named), std::string::npos) << started.lines.back();
    }
}

TEST_F(ProgramTest, ReportZClosesTheDayFilesAndSendsItAndSrptListShowsIt) {
    seal::gsissim::Options options;
    // The GSIS simulator reads the serial's key, 64 A's, from an ini file.
    options.keyFile = temp_.write("keys.ini", "[Keys]\r\n" + serial_ + "=" + std::string(64, 'A') + "\r\n");
    seal::gsissim::Server gsis(options);
    gsis.start();
    seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
    ASSERT_EQ(runSealdesk(withHome({"config", "set", "General", "GSISUrl", gsis.url()})).exitCode, 0);
    ASSERT_EQ(runSealdesk(withHome({"srpt", "send-from", serial_, "1"})).exitCode, 0);

    const Outcome issued = runSealdesk(withHome({"report", "z"}));
    EXPECT_EQ(issued.exitCode, 0);
    EXPECT_TRUE(issued.says("Issue and Send OK"));
    EXPECT_TRUE(issued.says("report z: 1 done, 0 failed"));
    // The simulator received exactly one day, numbered 1.
    ASSERT_EQ(gsis.accepted(serial_).size(), 1u);
    EXPECT_EQ(gsis.accepted(serial_)[0].z, 1);

    const Outcome listed = runSealdesk(withHome({"srpt", "list"}));
    EXPECT_EQ(listed.exitCode, 0);
    ASSERT_EQ(listed.lines.size(), 2u);
    EXPECT_EQ(listed.lines[0].rfind("EsdNo", 0), 0u);
    EXPECT_EQ(listed.lines[1].rfind(serial_ + "  0001  Send OK", 0), 0u) << listed.lines[1];
    // The header's Status column starts where the row's Send OK does.
    EXPECT_EQ(listed.lines[0].find("Status"), listed.lines[1].find("Send OK")) << "columns line up";

    // One station per home. While one runs, report z hands the day to it as a
    // "Z" command and prints its answer (so a timer can close the day beside
    // the running service); other jobs, and a Z for some ESDs only, are refused.
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    // The test waits for the Station home line, because the report checks only need the station to
    // hold the home.
    ASSERT_TRUE(waitForLine(station, "Station home"));
    const Outcome refused = runSealdesk(withHome({"report", "x"}));
    // Only report z is handed to a running station. Report x, and a Z for only some ESDs, exit 1,
    // and nothing new reaches the simulator.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.says("a station runs for"));
    const Outcome partly = runSealdesk(withHome({"report", "z", "--esd", serial_}));
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_TRUE(partly.says("without --esd"));
    EXPECT_EQ(gsis.accepted(serial_).size(), 1u);

    const Outcome handed = runSealdesk(withHome({"report", "z"}));
    EXPECT_EQ(handed.exitCode, 0);
    EXPECT_TRUE(handed.says("handed to it"));
    EXPECT_TRUE(handed.says(serial_ + ": day closed, filed and sent"));
    EXPECT_TRUE(handed.says("report z: 1 done, 0 failed"));
    ASSERT_EQ(gsis.accepted(serial_).size(), 2u);
    // The handed Z closes day 2, after day 1 was closed above.
    EXPECT_EQ(gsis.accepted(serial_)[1].z, 2);
    EXPECT_TRUE(std::filesystem::is_empty(home_ + "PDFs/Answer/")) << "the answer was read and removed";
}

TEST_F(ProgramTest, BackupAndRestoreCarryTheStationIntoAFreshHome) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint})).exitCode, 0);
    // A B record under the PDF folders checks that backup carries files as well as the settings.
    temp_.write("home/PDFs/ABC/" + serial_ + "/0001/record_b.txt", "B record");
    const std::string saved = temp_.folder() + "saved/";
    const Outcome backup = runSealdesk(withHome({"backup", saved}));
    ASSERT_EQ(backup.exitCode, 0) << (backup.lines.empty() ? "" : backup.lines.back());
    EXPECT_TRUE(backup.says("Backup Data OK"));

    const std::string fresh = temp_.folder() + "fresh/";
    // The fresh home is named directly rather than through withHome, so these commands work on a
    // second home.
    const Outcome restore = runSealdesk({"--home", fresh, "restore", saved});
    ASSERT_EQ(restore.exitCode, 0) << (restore.lines.empty() ? "" : restore.lines.back());
    EXPECT_TRUE(runSealdesk({"--home", fresh, "esd", "list"}).says(serial_));
    EXPECT_EQ(TempDir::read(fresh + "PDFs/ABC/" + serial_ + "/0001/record_b.txt"), "B record");
}

}  // namespace

namespace {

// Two documents of day 0001 as the ESD files them, and the day's S file with
// its D line (40 characters).
class ReportProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
        // day is the path prefix that every file of Z 0001 shares; each file name is appended to
        // it.
        const std::string day = "home/PDFs/ABC/" + serial_ + "/0001/" + serial_;
        const std::string first = eLine("2403091015;1;1", "10.00", "2.40", "12.40");
        const std::string second = eLine("2403091045;2;2", "20.00", "4.80", "24.80");
        temp_.write(day + "24030900010001_e.txt", first);
        temp_.write(day + "24030900010002_e.txt", second);
        // The S file repeats both E lines and ends with the 40-character D line.
        temp_.write(day + "24030918000001_s.txt", first + second + std::string(40, '0') + "\r\n");
    }

    std::string eLine(const std::string& signing, const std::string& amtA, const std::string& vatA,
                      const std::string& total) const {
        // Fields are separated by semicolons. Only amtA, vatA and the total vary, the other
        // amounts being 0.00, and the last fields are 0 and SIG.
        return "123456789;AB-12345;" + serial_ + ";;" + signing + ";0001;173;A;1;" + amtA + ";0.00;0.00;0.00;0.00;" +
               vatA + ";0.00;0.00;0.00;" + total + ";0;SIG\r\n";
    }
};

TEST_F(ReportProgramTest, EReportPrintsBothListsAndWritesThemAsCsvAndXlsx) {
    const Outcome shown = runSealdesk(withHome({"ereport", serial_}));
    ASSERT_EQ(shown.exitCode, 0) << (shown.lines.empty() ? "" : shown.lines[0]);
    EXPECT_TRUE(shown.says("E Report"));
    EXPECT_TRUE(shown.says("VAT Reg. no. of issuer"));
    EXPECT_TRUE(shown.says("E Total Report"));
    EXPECT_TRUE(shown.says("2 records of " + serial_ + " in 1 Z, 2 files read"));
    EXPECT_TRUE(std::any_of(shown.lines.begin(), shown.lines.end(), [](const std::string& line) {
        // Two documents, with net 10.00 + 20.00 = 30.00 and total 12.40 + 24.80 = 37.20.
        return std::regex_search(line, std::regex("^TOTAL +2 +30\\.00 .* 37\\.20$"));
    }));

    const std::string csv = temp_.folder() + "report.csv";
    // --no 2 2 keeps only document 2, so document 1's 10.00 must not appear.
    ASSERT_EQ(runSealdesk(withHome({"ereport", serial_, "--no", "2", "2", "--csv", csv})).exitCode, 0);
    const std::string csvText = TempDir::read(csv);
    EXPECT_EQ(csvText.rfind("E Report\r\nVAT Reg. no. of issuer,VAT Reg. no. of recipient,", 0), 0u) << csvText;
    EXPECT_NE(csvText.find(",20.00,0.00,0.00,0.00,0.00,4.80,0.00,0.00,0.00,24.80,0,SIG,"), std::string::npos);
    EXPECT_EQ(csvText.find(",10.00,"), std::string::npos) << "document 1 is outside the range";
    EXPECT_NE(csvText.find("\r\nTOTAL,2,20.00,"), std::string::npos) << csvText;

    const std::string xlsx = temp_.folder() + "report.xlsx";
    // --z 1 1 covers the one day, and the cells are checked to be numbers rather than text.
    const Outcome written = runSealdesk(withHome({"ereport", serial_, "--z", "1", "1", "--xlsx", xlsx}));
    ASSERT_EQ(written.exitCode, 0) << (written.lines.empty() ? "" : written.lines[0]);
    const std::string records = seal::test::ZipMember(xlsx, "xl/worksheets/sheet1.xml");
    const std::string totals = seal::test::ZipMember(xlsx, "xl/worksheets/sheet2.xml");
    ASSERT_FALSE(records.empty()) << "the workbook does not open";
    // Record rows: daily number (F), amtA (L), vatA (Q), recordGt (U) as numbers.
    EXPECT_TRUE(seal::test::IsNumberCell(records, "F3", "2"));
    EXPECT_TRUE(seal::test::IsNumberCell(records, "L2", "10"));
    EXPECT_TRUE(seal::test::IsNumberCell(records, "Q3", "4.8"));
    EXPECT_TRUE(seal::test::IsNumberCell(records, "U3", "24.8"));
    // Totals: the Z row and the grand total, documents (B), amtA (C), recordGt (L).
    EXPECT_TRUE(seal::test::IsNumberCell(totals, "B2", "2"));
    // Row 3 holds the grand total: amtA of 30 and recordGt of 37.2 for both documents.
    EXPECT_TRUE(seal::test::IsNumberCell(totals, "C3", "30"));
    EXPECT_TRUE(seal::test::IsNumberCell(totals, "L3", "37.2"));
    EXPECT_NE(seal::test::ZipMember(xlsx, "xl/sharedStrings.xml").find(">TOTAL<"), std::string::npos);

    // In Greek the captions come from the Greek file, as UTF-8 on the terminal and in the workbook.
    ASSERT_EQ(runSealdesk(withHome({"config", "set", "Other", "Language", "1"})).exitCode, 0);
    const Outcome greek = runSealdesk(withHome({"ereport", serial_, "--xlsx", xlsx}));
    ASSERT_EQ(greek.exitCode, 0) << (greek.lines.empty() ? "" : greek.lines[0]);
    EXPECT_NE(seal::test::ZipMember(xlsx, "xl/sharedStrings.xml").find("Καθαρή αξία A"), std::string::npos);
    EXPECT_NE(seal::test::ZipMember(xlsx, "xl/workbook.xml").find("name=\"Αναφορά E\""), std::string::npos);
    EXPECT_TRUE(runSealdesk(withHome({"finreport", serial_})).says("ΟΙΚΟΝΟΜΙΚΗ ΑΝΑΦΟΡΑ"));
}

TEST_F(ReportProgramTest, FinReportSumsTheDaysAndPrintsOnTheEsd) {
    const Outcome shown = runSealdesk(withHome({"finreport", serial_}));
    ASSERT_EQ(shown.exitCode, 0) << (shown.lines.empty() ? "" : shown.lines[0]);
    EXPECT_TRUE(shown.says("FINANCIAL REPORT"));
    EXPECT_TRUE(shown.says("FROM Z 0001 TO Z 0001"));
    const auto line = [&](const std::string& pattern) {
        return std::any_of(shown.lines.begin(), shown.lines.end(),
                           [&](const std::string& l) { return std::regex_match(l, std::regex(pattern)); });
    };
    // Documents 2, revenue 37.20, net 30.00, and VAT 2.40 + 4.80 = 7.20.
    EXPECT_TRUE(line("TOTAL NO DOCUMENTS +2"));
    EXPECT_TRUE(line("REVENUE +37\\.20"));
    EXPECT_TRUE(line("NET\\(A\\+B\\+C\\+D\\+E\\) +30\\.00"));
    EXPECT_TRUE(line("VAT +7\\.20"));

    // The open day of a fresh ESD is 0001: its E files, then the report on the ESD.
    const Outcome printed = runSealdesk(withHome({"finreport", serial_, "--today", "--print-on-esd"}));
    EXPECT_EQ(printed.exitCode, 0) << (printed.lines.empty() ? "" : printed.lines[0]);
    EXPECT_TRUE(printed.says("2 documents of " + serial_));
    // sFinVal carries the two documents' signing fields with 00 appended, the Z range 0001 to
    // 0001, the count 2, and then five net amounts followed by five VAT amounts.
    EXPECT_TRUE(printed.says("sFinVal:240309101500;240309104500;0001;0001;2;30.00;0.00;0.00;0.00;0.00;7.20;0.00;0.00;0.00"));
    EXPECT_TRUE(printed.says("Print Financial Report on ESD OK"));

    // Stopping the simulator makes the ESD unreachable, so printing on it fails with exit 1; an
    // unknown ESD also exits 1.
    esd_->stop();
    const Outcome unreachable = runSealdesk(withHome({"finreport", serial_, "--print-on-esd"}));
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.says("Print Financial Report on ESD Fail"));
    EXPECT_EQ(runSealdesk(withHome({"finreport", "ES999999999", "--today"})).exitCode, 1);
}

}  // namespace
