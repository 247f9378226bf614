// The sealdesk program as a shop's administrator and its service manager use
// it: one station per home, the shutdown on SIGTERM, and the administration
// subcommands against a simulated ESD.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "sealdesk/core/dm.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

using seal::test::ChildProgram;
using seal::test::TempDir;

struct Outcome {
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output and standard error together

    bool says(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// Runs a shell script to its end: $0 and the positional parameters are args.
Outcome runShell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs{"-c", script};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    ChildProgram program("/bin/sh", shellArgs);
    Outcome outcome;
    for (std::string line = program.nextLine(); !line.empty(); line = program.nextLine()) {
        outcome.lines.push_back(line);
    }
    outcome.exitCode = program.stop(0);
    return outcome;
}

// Runs sealdesk to its end, standard input from a file when one is given.
Outcome runSealdesk(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    std::vector<std::string> shellArgs{SEALDESK_PROGRAM, input};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runShell("input=$1; shift; exec \"$0\" \"$@\" <\"$input\" 2>&1", shellArgs);
}

// Runs a program to its end.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs{program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runShell("exec \"$0\" \"$@\" 2>&1", shellArgs);
}

// Reads the station's output until a line holds the text; false at its end.
bool waitForLine(ChildProgram& station, const std::string& text) {
    for (std::string line = station.nextLine(); !line.empty(); line = station.nextLine()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ProgramWindowsTest, TheStationProgramLinksNoWidgetLibrary) {
    const Outcome linked = runProgram("/usr/bin/ldd", {SEALDESK_PROGRAM});
    ASSERT_EQ(linked.exitCode, 0);
    EXPECT_FALSE(linked.says("libQt6")) << ::testing::PrintToString(linked.lines);
}

TEST(ProgramWindowsTest, WithoutADisplayItSaysSoAndSuggestsHeadless) {
    if (!std::filesystem::exists(std::filesystem::path(SEALDESK_PROGRAM).parent_path() / "sealdesk-gui")) {
        GTEST_SKIP() << "this build has no windows";
    }
    TempDir temp;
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
    const std::string key_ = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    std::string keyFile_;
};

TEST_F(ProgramTest, OneStationPerHomeAndSigtermEndsItInOrder) {
    ChildProgram first(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(first, "Application Starting..."));

    const Outcome second = runSealdesk(withHome({"--headless"}));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.says("already runs")) << (second.lines.empty() ? "" : second.lines[0]);
    EXPECT_TRUE(waitForLine(first, "asked to show"));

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

    EXPECT_EQ(runSealdesk(withHome({"esd", "options", serial_, "03"})).exitCode, 0);
    EXPECT_EQ(runSealdesk(withHome({"esd", "remove", serial_})).exitCode, 0);
    EXPECT_EQ(runSealdesk(withHome({"esd", "remove", serial_})).exitCode, 1);
    EXPECT_TRUE(runSealdesk(withHome({"esd", "list"})).says("No ESD is configured"));
}

TEST_F(ProgramTest, ATestOfAnEsdThatDoesNotAnswerFails) {
    const std::string silent = seal::test::FreshSerial();
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", silent, "--tcp", "127.0.0.1:1"})).exitCode, 0);
    const Outcome tested = runSealdesk(withHome({"esd", "test", silent}));
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_TRUE(tested.says("Test Fail"));
    EXPECT_EQ(runSealdesk(withHome({"status"})).exitCode, 1);
}

TEST_F(ProgramTest, TheKeyTravelsOnlyThroughStandardInputAndIsNeverWrittenToALog) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    const Outcome onLine = runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", key_}));
    EXPECT_EQ(onLine.exitCode, 2);
    EXPECT_TRUE(onLine.says("standard input"));

    const std::string badKey = temp_.write("bad.txt", "12345\n").string();
    EXPECT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), badKey).exitCode, 1);

    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Application Starting..."));
    const Outcome added = runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint, "--key", "-"}), keyFile_);
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_TRUE(added.says("reloaded"));
    // The running station takes the new ESD as the settings page's Save does.
    EXPECT_TRUE(waitForLine(station, "ESD " + serial_ + " on 127.0.0.1:"));
    EXPECT_TRUE(waitForLine(station, "ESD Setting save"));
    EXPECT_EQ(station.stop(SIGTERM), 0);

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
    {
        seal::station::TDataMod data(home_);
        data.InsertRuleRow("TxtDocType",
                           {{"DocType", "invoice"}, {"eTypeCap", "Split string"}, {"eStr", "#E#"}, {"cpSrc", "CP1253"}});
    }
    const std::string invoice = temp_.write("invoice.txt", "INVOICE 1\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;1;"
                                                          "10,00;0;0;0;0;2,40;0;0;0;12,40;EUR").string();
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Application Starting..."));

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
    EXPECT_TRUE(runSealdesk(withHome({"queue"})).says("No command waits"));
    const std::string note = temp_.write("note.txt", "no fiscal data\r\n").string();
    // No station runs: the command waits, and drop says so after its time-out.
    const Outcome dropped = runSealdesk(withHome({"drop", note, "--timeout", "1"}));
    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_TRUE(dropped.says("no answer"));
    const Outcome waiting = runSealdesk(withHome({"queue"}));
    EXPECT_EQ(waiting.exitCode, 0);
    EXPECT_TRUE(waiting.says("Commanddrop"));
    EXPECT_TRUE(waiting.says("waiting"));

    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint})).exitCode, 0);
    ChildProgram station(SEALDESK_PROGRAM, withHome({"--headless"}));
    ASSERT_TRUE(waitForLine(station, "Invalid txt document file."));
    EXPECT_EQ(station.stop(SIGTERM), 0);
    const Outcome after = runSealdesk(withHome({"queue"}));
    EXPECT_TRUE(after.says("No command waits"));
    EXPECT_TRUE(after.says("Not signed (1)")) << (after.lines.empty() ? "" : after.lines.back());
    EXPECT_TRUE(after.says("Invalid txt document file."));
}

TEST_F(ProgramTest, SettingsAreReadAndWrittenOneByOne) {
    EXPECT_EQ(runSealdesk(withHome({"config", "set", "General", "GSISUrl", "http://127.0.0.1:9/upload"})).exitCode, 0);
    const Outcome value = runSealdesk(withHome({"config", "get", "general", "gsisurl"}));
    EXPECT_EQ(value.exitCode, 0);
    ASSERT_FALSE(value.lines.empty());
    EXPECT_EQ(value.lines[0], "http://127.0.0.1:9/upload");
    EXPECT_EQ(runSealdesk(withHome({"config", "get", "Folder", "exFolder"})).lines.at(0), "PROBLEM");
}

TEST_F(ProgramTest, BadArgumentsGetOneLineAndExitTwo) {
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
    };
    for (const auto& args : cases) {
        const Outcome outcome = runSealdesk(withHome(args));
        EXPECT_EQ(outcome.exitCode, 2) << args[0];
        ASSERT_FALSE(outcome.lines.empty()) << args[0];
        EXPECT_EQ(outcome.lines[0].rfind("sealdesk: ", 0), 0u) << outcome.lines[0];
    }
}

TEST_F(ProgramTest, BackupAndRestoreCarryTheStationIntoAFreshHome) {
    const std::string endpoint = "127.0.0.1:" + std::to_string(esd_->port());
    ASSERT_EQ(runSealdesk(withHome({"esd", "add", serial_, "--tcp", endpoint})).exitCode, 0);
    temp_.write("home/PDFs/ABC/" + serial_ + "/0001/record_b.txt", "B record");
    const std::string saved = temp_.folder() + "saved/";
    const Outcome backup = runSealdesk(withHome({"backup", saved}));
    ASSERT_EQ(backup.exitCode, 0) << (backup.lines.empty() ? "" : backup.lines.back());
    EXPECT_TRUE(backup.says("Backup Data OK"));

    const std::string fresh = temp_.folder() + "fresh/";
    const Outcome restore = runSealdesk({"--home", fresh, "restore", saved});
    ASSERT_EQ(restore.exitCode, 0) << (restore.lines.empty() ? "" : restore.lines.back());
    EXPECT_TRUE(runSealdesk({"--home", fresh, "esd", "list"}).says(serial_));
    EXPECT_EQ(TempDir::read(fresh + "PDFs/ABC/" + serial_ + "/0001/record_b.txt"), "B record");
}

}  // namespace
