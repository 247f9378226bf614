#include "common/pubfunc.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/tempdir.h"

namespace seal {
namespace {

// Collects what the helpers post, as the station's receiver would.
class Recorder : public MessageSink {
public:
    // Appends under the mutex, so posts from several threads cannot corrupt the vector.
    void post(MessageId msg, std::string_view text) override {
        std::lock_guard lock(mutex);
        messages.emplace_back(msg, std::string(text));
    }
    std::mutex mutex;
    std::vector<std::pair<MessageId, std::string>> messages;
};

class PubFuncTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageTarget(recorder); }
    // Clearing the target keeps later tests from posting to this fixture's Recorder once it is
    // gone.
    void TearDown() override { SetMessageTarget(nullptr); }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    test::TempDir dir;
};

TEST_F(PubFuncTest, PostedTextsCarryTheirNumbersAndShapes) {
    EXPECT_TRUE(LogLine("hello"));
    LogRecord("record");
    // The second argument comes first in the posted text, joined to the first by a tab.
    PostUnsigned("A", "B");
    // While a target is set, PostText and RequestFileCopy return false; the copy is posted as a
    // request of the form "source|target", not done here.
    EXPECT_FALSE(PostText("status", 0x1403));
    EXPECT_FALSE(RequestFileCopy("/src/a", "/dst/a"));

    ASSERT_EQ(recorder->messages.size(), 5u);
    EXPECT_EQ(recorder->messages[0].first, kMsgLogLine);
    // The stamp separates milliseconds from seconds with a colon, not a dot.
    EXPECT_TRUE(std::regex_match(recorder->messages[0].second,
                                 std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\]: hello)")))
        << recorder->messages[0].second;
    EXPECT_EQ(recorder->messages[1], (std::pair<MessageId, std::string>{kMsgLogRecord, "record"}));
    EXPECT_EQ(recorder->messages[2], (std::pair<MessageId, std::string>{kMsgUnsigned, "B\tA"}));
    EXPECT_EQ(recorder->messages[3], (std::pair<MessageId, std::string>{0x1403, "status"}));
    EXPECT_EQ(recorder->messages[4], (std::pair<MessageId, std::string>{kMsgCopyRequest, "/src/a|/dst/a"}));
}

// A device's reply or a file's name in a log line stays one line and shows
// no terminal controls; the station's 8-bit texts pass as they are.
TEST_F(PubFuncTest, LogLinesEscapeControlBytes) {
    // The explicit length of 24 keeps the embedded NUL and the final 0xE1 byte, which a C-string
    // length would cut at the NUL.
    LogLine(std::string("reply \r\n[fake]: \x1B[2J\x7F\0 \xE1", 24));
    ASSERT_EQ(recorder->messages.size(), 1u);
    const std::string& line = recorder->messages[0].second;
    // find("]: ") stops at the stamp's close, which comes before the injected one. CR, LF, ESC,
    // DEL and NUL become \xHH in upper case, while 0xE1 stays raw.
    EXPECT_EQ(line.substr(line.find("]: ") + 3), "reply \\x0D\\x0A[fake]: \\x1B[2J\\x7F\\x00 \xE1");
}

// Without a target the copy happens at once. A second copy to an existing file returns false and
// leaves the first bytes, and LogLine still returns true.
TEST_F(PubFuncTest, WithoutTargetCopiesAtOnceAndNeverOverwrites) {
    SetMessageTarget(nullptr);
    const auto source = dir.write("a.txt", "signed");
    const std::string target = dir.folder() + "b.txt";
    EXPECT_TRUE(RequestFileCopy(source.string(), target));
    dir.write("a.txt", "changed");
    EXPECT_FALSE(RequestFileCopy(source.string(), target));
    EXPECT_EQ(test::TempDir::read(target), "signed");
    EXPECT_TRUE(LogLine("nobody listens"));
}

// SplitText returns 1 and appends to the vector. An empty piece after the last separator is
// dropped, while leading and inner empty pieces stay. A multi-character separator only splits
// where it appears whole.
TEST(SplitTextTest, PiecesAtEverySeparator) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;;b;", ";", {"a", "", "b"}},
        {"", ";", {}},
        {"whole", ";", {"whole"}},
        {"a/;b/c;/d", "/;", {"a", "b/c;/d"}},
        {";a", ";", {"", "a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces{"kept"};
        EXPECT_EQ(SplitText(c.text, c.separator, pieces), 1);
        pieces.erase(pieces.begin());  // the helper appends; what was there stays
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// Spaces are trimmed. When only the other mark is present it is swapped for the local one, as
// "1.50" becomes "1,50". Text holding both marks stays as given.
TEST(DecimalTest, LocalDecimalAndCommaToPoint) {
    struct Case {
        const char* text;
        char separator;
        const char* local;
    } cases[] = {
        {"1.50", ',', "1,50"},      {"1,50", ',', "1,50"}, {"1.000,50", ',', "1.000,50"},
        {" 2.5 ", '.', "2.5"},      {"2,5", '.', "2.5"},   {"1,000.50", '.', "1,000.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToLocalDecimal(c.text, c.separator), c.local) << c.text;
    }
    EXPECT_EQ(CommaToPoint("  2,5 "), "2.5");
}

// A free name comes back unchanged. Otherwise a count in parentheses goes before the extension,
// starting at 1; with doc(1).pdf taken too, the result is doc(2).pdf.
TEST_F(PubFuncTest, UniqueNamesCountBeforeTheExtension) {
    EXPECT_EQ(MakeUniqueName(dir.folder() + "doc.pdf"), dir.folder() + "doc.pdf");
    dir.write("doc.pdf", "x");
    dir.write("doc(1).pdf", "x");
    EXPECT_EQ(MakeUniqueName(dir.folder() + "doc.pdf"), dir.folder() + "doc(2).pdf");
}

TEST_F(PubFuncTest, TempNamesAreNeverHandedOutTwice) {
    std::mutex mutex;
    std::set<std::string> names;
    int total = 0;
    {
        // The jthreads join when this block ends, so all 100 names (4 threads times 25) are in the
        // set before it is checked.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    auto name = MakeTempName(dir.folder(), "Sgn");
                    std::lock_guard lock(mutex);
                    names.insert(name);
                    ++total;
                }
            });
        }
    }
    // A set drops duplicates, so its size equals the total only if no name was handed out twice.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(total));
    EXPECT_TRUE(std::regex_match(*names.begin(), std::regex(".*/Sgn\\d{9}-\\d+\\.tmp")));
}

TEST_F(PubFuncTest, LogFileNamesLiveInADayFolder) {
    const auto name = MakeLogFileName(dir.folder(), "Log_", ".log");
    // The log file sits in Log/ and a day folder of eight digits, and the folder is created by the
    // call.
    EXPECT_TRUE(std::regex_match(name, std::regex(dir.folder() + R"(Log/\d{8}/Log_\d{9}\.log)"))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(name).parent_path()));

    // A plain file named Log stands where the folder must go. The handler checks the message and
    // rethrows, so EXPECT_THROW still sees the type.
    dir.write("blocked/Log", "a file where the folder should be");
    EXPECT_THROW(
        {
            try {
                MakeLogFileName(dir.folder() + "blocked", "Log_", ".log");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot create log directory.");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(PubFuncTest, GuardedCopyLogsAMissingSource) {
    // A missing source gives false and posts a message that quotes the path it could not find.
    EXPECT_FALSE(CopyFileGuarded(dir.folder() + "absent.txt", dir.folder() + "b.txt", true));
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_NE(recorder->messages[0].second.find("Can not found file:" + dir.folder() + "absent.txt"),
              std::string::npos);
    const auto source = dir.write("a.txt", "x");
    EXPECT_TRUE(CopyFileGuarded(source.string(), dir.folder() + "b.txt", true));
    // With the third argument true, an existing target is refused; with false, the copy replaces
    // it.
    EXPECT_FALSE(CopyFileGuarded(source.string(), dir.folder() + "b.txt", true));
    EXPECT_TRUE(CopyFileGuarded(source.string(), dir.folder() + "b.txt", false));
}

TEST_F(PubFuncTest, CommandFilesAreReadableTogetherWithTheirInvoice) {
    const auto invoiceCommand = dir.write("Command1.txt", "I\r\nmore");
    const auto otherCommand = dir.write("Command2.txt", "X\r\n");
    const auto invoice = dir.write("Invoice1.txt", "body");
    const std::string absent = dir.folder() + "absent.txt";
    EXPECT_TRUE(CheckFilesReadable(invoiceCommand.string(), invoice.string()));
    EXPECT_FALSE(CheckFilesReadable(invoiceCommand.string(), absent));
    EXPECT_TRUE(CheckFilesReadable(otherCommand.string(), absent));
    EXPECT_FALSE(CheckFilesReadable(absent, invoice.string()));
}

TEST(FolderTest, ForceFolderMakesParents) {
    test::TempDir dir;
    EXPECT_TRUE(ForceFolder(dir.folder() + "a/b/c/"));
    // Calling again on an existing folder still succeeds. Failure is reserved for a path that runs
    // through a file or is empty.
    EXPECT_TRUE(ForceFolder(dir.folder() + "a/b/c/"));
    dir.write("file", "x");
    EXPECT_FALSE(ForceFolder(dir.folder() + "file/sub"));
    EXPECT_FALSE(ForceFolder(""));
    EXPECT_EQ(TempFolder().back(), '/');
}

// Each byte gives two upper-case hex digits, so 16 bytes make 32. A length of zero or below gives
// an empty string instead of failing.
TEST(RandomHexTest, UpperCaseDigitsTwicePerByte) {
    const auto text = RandomHex(16);
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{32}"))) << text;
    EXPECT_NE(text, RandomHex(16));
    EXPECT_EQ(RandomHex(0), "");
    EXPECT_EQ(RandomHex(-3), "");
}

}  // namespace
}  // namespace seal
