// CPConvertFile: whole-file conversion, replacing the target safely.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/codepager/convert_helpers.h"
#include "tests/support/specialfiles.h"

namespace seal::codepager::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder through dir_, so listing() sees only the files that test
// created.
class CodepagerFile : public ::testing::Test {
protected:
    // Every name in the folder, to show that no temporary file stays behind.
    std::set<std::string> listing() const {
        // Only bare file names are kept, never full paths, so two listings of the same folder
        // compare equal and a temporary file left by a conversion shows up as one extra name.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    seal::test::TempDir dir_;
};

TEST_F(CodepagerFile, CreatesThenReplacesTheTarget) {
    const auto in = dir_.write("invoice.txt", kGreekCp1253);
    const auto out = dir_.path() / "invoice.utf8";

    // The first call creates the target; the second, below, replaces an existing one.
    ASSERT_EQ(CPConvertFile("CP1253", "UTF8", in.string().c_str(), out.string().c_str()), 0);
    EXPECT_EQ(seal::test::TempDir::read(out), kGreekUtf8);

    // A longer old target must not leave its tail behind.
    dir_.write("invoice.utf8", std::string(100, 'x'));
    // The 100-byte old target is longer than the 16 bytes of UTF-16LE output, so comparing the
    // whole file catches any tail left behind; the expected bytes come from utf16le, not from the
    // library.
    ASSERT_EQ(CPConvertFile("CP1253", "Unicode", in.string().c_str(), out.string().c_str()), 0);
    EXPECT_EQ(seal::test::TempDir::read(out), utf16le(u"Καλημέρα"));
    // Exactly the input and the target remain, so the replacement left no temporary file beside
    // the target.
    EXPECT_EQ(listing(), (std::set<std::string>{"invoice.txt", "invoice.utf8"}));
}

// The output is written beside its name and renamed over it: a device node,
// FIFO or folder of that name would be replaced. It is refused instead, as is
// an empty name.
TEST_F(CodepagerFile, OutputThatIsNoRegularFileIsRefused) {
    const auto in = dir_.write("invoice.txt", kGreekCp1253);
    for (const auto& special : seal::test::MakeSpecialFiles(dir_.path())) {
        SCOPED_TRACE(special.kind);
        // Each special kind must be refused with -1, and its untouched() check from the support
        // helper must still hold afterwards.
        EXPECT_EQ(CPConvertFile("CP1253", "UTF8", in.string().c_str(), special.path.string().c_str()), -1);
        EXPECT_TRUE(special.untouched());
    }
    EXPECT_EQ(CPConvertFile("CP1253", "UTF8", in.string().c_str(), ""), -1);
}

TEST_F(CodepagerFile, ConvertsAFileInPlace) {
    const auto file = dir_.write("doc.txt", kGreekUtf8);
    // Input and output are the same path, so the whole input must be read before the target is
    // replaced; the file ends up holding the converted bytes.
    ASSERT_EQ(CPConvertFile("UTF8", "CP1253", file.string().c_str(), file.string().c_str()), 0);
    EXPECT_EQ(seal::test::TempDir::read(file), kGreekCp1253);
}

TEST_F(CodepagerFile, EmptyInputMakesAnEmptyFile) {
    const auto in = dir_.write("empty.txt", "");
    const auto out = dir_.path() / "out.txt";
    // Even with nothing to convert the call succeeds and leaves a regular file of zero bytes, not
    // a missing file.
    ASSERT_EQ(CPConvertFile("CP1253", "UTF7", in.string().c_str(), out.string().c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_EQ(fs::file_size(out), 0U);
}

TEST_F(CodepagerFile, FailuresLeaveTheOldTargetAndNoLeftovers) {
    dir_.write("in.txt", kGreekCp1253);
    dir_.write("old.txt", "old");
    fs::create_directory(dir_.path() / "folder");
    const std::string in = (dir_.path() / "in.txt").string();
    const std::string old = (dir_.path() / "old.txt").string();
    const std::string missing = (dir_.path() / "missing.txt").string();
    const std::string folder = (dir_.path() / "folder").string();
    const std::string inMissingFolder = (dir_.path() / "no-such-folder" / "out.txt").string();

    struct BadCall {
        const char* what;
        const char* from;
        const char* to;
        const char* inFile;
        const char* outFile;
    };
    const std::vector<BadCall> calls{
        {"input missing", "CP1253", "UTF8", missing.c_str(), old.c_str()},
        {"input is a folder", "CP1253", "UTF8", folder.c_str(), old.c_str()},
        {"input path empty", "CP1253", "UTF8", "", old.c_str()},
        {"output folder missing", "CP1253", "UTF8", in.c_str(), inMissingFolder.c_str()},
        {"output is a folder", "CP1253", "UTF8", in.c_str(), folder.c_str()},
        {"output path empty", "CP1253", "UTF8", in.c_str(), ""},
        {"null input path", "CP1253", "UTF8", nullptr, old.c_str()},
        {"null output path", "CP1253", "UTF8", in.c_str(), nullptr},
        {"null source name", nullptr, "UTF8", in.c_str(), old.c_str()},
        {"null destination name", "CP1253", nullptr, in.c_str(), old.c_str()},
    };
    // The snapshot is taken once, before any failing call, so a leftover from one call also makes
    // every later iteration fail its listing check.
    const auto before = listing();
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        EXPECT_EQ(CPConvertFile(call.from, call.to, call.inFile, call.outFile), -1);
        // After each refused call the old target still reads "old" and the folder is still a
        // folder, whichever argument was bad.
        EXPECT_EQ(seal::test::TempDir::read(old), "old");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(listing(), before);
    }
}

}  // namespace
}  // namespace seal::codepager::test
