#include "sealdesk/road/cmdfilescan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using seal::station::CommandQueue;
using seal::station::PrefixTriples;
using seal::station::ScanRequestFolder;
using seal::station::TCommandFolders;
using seal::station::TCommandRec;
using seal::station::TProcCmdFileThd;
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
};

TEST_F(RequestFolder, AnInvoiceCommandWaitsUntilItsInvoiceCanBeRead) {
    const auto commandPath = put("Command1.txt", "I\r\n");
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 0) << "no invoice yet";
    const std::string invoicePath = request() + "Invoice1.txt";
    std::filesystem::create_directory(invoicePath);
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 0) << "a name that cannot be read as a file";
    EXPECT_TRUE(queue.PendingPaths().empty());

    std::filesystem::remove(invoicePath);
    put("Invoice1.txt", "the invoice");
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 1);
    EXPECT_EQ(queue.TakeNextCommand(),
              (TCommandRec{commandPath, invoicePath, dir.folder() + "Answer/Answer1.txt"}));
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
        EXPECT_EQ(ScanRequestFolder(queue, folders()), c.queued ? 1 : 0);
        EXPECT_EQ(queue.Contains(path), c.queued);
        EXPECT_TRUE(std::filesystem::exists(path)) << "the scan never removes a file";
    }
}

TEST_F(RequestFolder, AQueuedCommandIsNotQueuedAgainWhilePendingOrInProgress) {
    put("Command1.txt", "?");
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 1);
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 0);
    queue.TakeNextCommand();
    EXPECT_EQ(ScanRequestFolder(queue, folders()), 0);
    EXPECT_TRUE(queue.PendingPaths().empty());
}

TEST_F(RequestFolder, AFileUnderTwoPrefixesIsQueuedOnceUnderTheLongerOne) {
    put("CommandB7.txt", "I\r\n");
    put("InvoiceB7.txt", "the invoice");
    EXPECT_EQ(ScanRequestFolder(queue, folders("Invoice;InvoiceB", "Command;CommandB", "Answer;AnswerB")), 1);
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
