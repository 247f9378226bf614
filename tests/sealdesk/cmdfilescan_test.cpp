#include "sealdesk/road/cmdfilescan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/logrecorder.h"
#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using seal::station::CommandQueue;
using seal::station::PrefixTriples;
using seal::station::ScanRequestFolder;
using seal::station::TCommandFolders;
using seal::station::TCommandRec;
using seal::station::TProcCmdFileThd;
using seal::station::TScanMemory;
using Paths = std::vector<std::string>;

// Long enough never to be the reason a test passes; an arrival ends the wait at once.
constexpr auto kBound = 10s;

// A Request and an Answer folder with the default prefixes.
class RequestFolder : public ::testing::Test {
public:  // the arrival table's plain functions use the folder too
    RequestFolder() { std::filesystem::create_directories(dir.path() / "Answer"); }

    TCommandFolders folders(const char* inv = "Invoice", const char* cmd = "Command", const char* ans = "Answer") const {
        return {request(), dir.folder() + "Answer/", PrefixTriples(inv, cmd, ans)};
    }
    std::string request() const { return dir.folder() + "Request/"; }
    std::string put(const std::string& name, const std::string& bytes) const {
        return dir.write("Request/" + name, bytes).string();
    }

    seal::test::TempDir dir;
    CommandQueue queue;
    TScanMemory memory;
};

TEST_F(RequestFolder, AnInvoiceCommandWaitsUntilItsInvoiceCanBeRead) {
    const auto commandPath = put("Command1.txt", "I\r\n");
    EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 0) << "no invoice yet";
    EXPECT_TRUE(queue.PendingPaths().empty());

    put("Invoice1.txt", "the invoice");
    EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 1);
    EXPECT_EQ(queue.TakeNextCommand(),
              (TCommandRec{commandPath, request() + "Invoice1.txt", dir.folder() + "Answer/Answer1.txt"}));
}

// An invoice that will never read as the station reads invoices (a link, a
// FIFO, a folder, one too large) does not hold its command back for ever:
// the command is taken, and its road refuses the invoice with an answer.
// Before, a FIFO or folder left the command unanswered, and a link was read
// through.
TEST_F(RequestFolder, AnInvoiceCommandWhoseInvoiceNeverReadsIsTakenForItsAnswer) {
    const auto outside = dir.write("outside.txt", "an invoice elsewhere");
    std::filesystem::create_directories(request());
    struct Case {
        const char* what;
        std::function<void(const std::string& invoice)> make;
    };
    const Case cases[] = {
        {"link", [&](const std::string& invoice) { std::filesystem::create_symlink(outside, invoice); }},
        {"FIFO", [](const std::string& invoice) { ASSERT_EQ(::mkfifo(invoice.c_str(), 0600), 0); }},
        {"folder", [](const std::string& invoice) { std::filesystem::create_directory(invoice); }},
        {"too large",
         [&](const std::string& invoice) {
             put(std::filesystem::path(invoice).filename().string(), "x");
             std::filesystem::resize_file(invoice, seal::station::kInvoiceSizeLimit + 1);  // sparse: no disk used
         }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(++number) + ".txt";
        c.make(request() + "Invoice" + id);
        const auto commandPath = put("Command" + id, "I\r\n");
        EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 1);
        EXPECT_TRUE(queue.Contains(commandPath));
    }
}

// Files that wait are read once, and again only when they or their invoices
// change: a scan over thousands of waiting commands reads nothing.
TEST_F(RequestFolder, AScanReadsOnlyWhatChangedSinceTheLastRead) {
    std::vector<std::string> reads;
    TScanMemory counting([&](const std::string& command, const std::string& invoice) {
        reads.push_back(std::filesystem::path(command).filename().string());
        return seal::station::IsCommandReady(command, invoice);
    });
    for (const char* id : {"1", "2", "3"}) {
        put(std::string("Command") + id + ".txt", "I\r\n");
    }
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> reads;
        int queued;
    };
    const Step steps[] = {
        {"the first scan reads all", [] {}, {"Command1.txt", "Command2.txt", "Command3.txt"}, 0},
        {"nothing changed", [] {}, {}, 0},
        {"a command rewritten", [&] { put("Command2.txt", "I\r\n\r\n"); }, {"Command2.txt"}, 0},
        {"an invoice arrived", [&] { put("Invoice3.txt", "the invoice"); }, {"Command3.txt"}, 1},
        {"nothing changed again", [] {}, {}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        reads.clear();
        EXPECT_EQ(ScanRequestFolder(queue, folders(), counting), step.queued);
        EXPECT_EQ(reads, step.reads);
    }
}

// A name with a control character cannot be served: it stays, is logged as
// refused once however many scans see it, and is never read.
TEST_F(RequestFolder, ACommandNameThatCannotBeServedIsLoggedOnceAsRefused) {
    const auto log = std::make_shared<seal::test::LogRecorder>();
    seal::SetMessageTarget(log);
    const auto path = put("Command\x01" "1.txt", "?\r\n");
    for (int scan = 0; scan < 3; ++scan) {
        EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 0);
    }
    seal::SetMessageTarget(nullptr);
    const auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Command\\x011.txt is refused"), std::string::npos) << lines[0];
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(RequestFolder, OnlyFilesThatCanBeCommandsAreQueued) {
    struct Case {
        const char* what;
        const char* name;
        const char* bytes;
        bool queued;
    };
    const Case cases[] = {
        {"a test command needs no invoice", "Command2.txt", "?\r\n", true},
        {"an X command", "Command3.txt", "X", true},
        {"an unknown command is still taken, to be dropped by its worker", "Command4.txt", "Q\r\n", true},
        {"an invoice command without its invoice, whatever follows line 1", "Command5.txt", "I\nmore", false},
        {"an empty command file", "Command6.txt", "", false},
        {"a hidden file", ".Command7.txt", "?", false},
        {"a name under no prefix", "Order8.txt", "?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = put(c.name, c.bytes);
        EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), c.queued ? 1 : 0);
        EXPECT_EQ(queue.Contains(path), c.queued);
        EXPECT_TRUE(std::filesystem::exists(path)) << "the scan never removes a file";
    }
}

TEST_F(RequestFolder, AQueuedCommandIsNotQueuedAgainWhilePendingOrInProgress) {
    put("Command1.txt", "?");
    EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 1);
    EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 0);
    queue.TakeNextCommand();
    EXPECT_EQ(ScanRequestFolder(queue, folders(), memory), 0);
    EXPECT_TRUE(queue.PendingPaths().empty());
}

TEST_F(RequestFolder, AFileUnderTwoPrefixesIsQueuedOnceUnderTheLongerOne) {
    put("CommandB7.txt", "I\r\n");
    put("InvoiceB7.txt", "the invoice");
    EXPECT_EQ(ScanRequestFolder(queue, folders("Invoice;InvoiceB", "Command;CommandB", "Answer;AnswerB"), memory), 1);
    const auto command = queue.TakeNextCommand();
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->InvoicePath, request() + "InvoiceB7.txt");
    EXPECT_EQ(command->AnswerPath, dir.folder() + "Answer/AnswerB7.txt");
}

TEST_F(RequestFolder, TheScannerIsWokenByAnArrivingFileWithoutItsFallbackScan) {
    struct Case {
        const char* how;
        void (*arrive)(const RequestFolder& fixture);
    };
    const Case cases[] = {
        {"written and closed", [](const RequestFolder& f) { f.put("Command1.txt", "?\r\n"); }},
        {"moved in",
         [](const RequestFolder& f) {
             const auto outside = f.dir.write("Outside/Command1.txt", "?\r\n");
             std::filesystem::rename(outside, f.request() + "Command1.txt");
         }},
        // As the station writes what it hands itself (the API's documents):
        // the working file's close wakes the scanner before the name exists.
        {"written whole beside it and put in place",
         [](const RequestFolder& f) { ASSERT_TRUE(seal::writeFileExclusive(f.request() + "Command1.txt", "?\r\n")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::filesystem::remove_all(request());
        std::filesystem::create_directories(request());
        CommandQueue commands;
        TProcCmdFileThd scanner(commands, folders(), {.fallbackInterval = std::nullopt});
        while (scanner.Scans() == 0) {
            std::this_thread::yield();  // the file must arrive after the start's scan, not be found by it
        }

        c.arrive(*this);
        const auto taken = commands.WaitNextCommand(kBound, {});
        ASSERT_TRUE(taken.has_value()) << "with no fallback scan only the watch can have found it";
        EXPECT_EQ(taken->Path, request() + "Command1.txt");
        EXPECT_GE(scanner.WatchWakes(), 1);
    }
}

TEST_F(RequestFolder, TheFallbackScanFindsCommandsWhereTheFolderCouldNotBeWatched) {
    // The folder does not exist at the start: nothing to watch yet.
    TProcCmdFileThd scanner(queue, folders(), {.fallbackInterval = 1ms});
    put("Command1.txt", "?\r\n");
    const auto taken = queue.WaitNextCommand(kBound, {});
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->Path, request() + "Command1.txt");
}

}  // namespace
