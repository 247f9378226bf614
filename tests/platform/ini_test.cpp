/*
 * Tests IniFile, which reads the file from disk again on each access and compares section and key
 * names without regard to case. Numbers and flags follow the profile functions' rules. Each write
 * rewrites the file while leaving other lines, line ends and the old file's mode as they were.
 * Writes whose text would break a line or a name are refused without creating the file. A file
 * marked with privateFile() is created owner-only, and other new files are created 0644.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/tempdir.h"

namespace seal {
namespace {

class IniTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, so files from one test never reach another.
    test::TempDir dir;
};

TEST_F(IniTest, MissingFileSectionOrKeyYieldsTheDefault) {
    const IniFile missing(dir.path() / "absent.ini");
    EXPECT_EQ(missing.readString("Other", "Key", "fallback"), "fallback");
    EXPECT_EQ(missing.readInt("Other", "Key", 42), 42);
    EXPECT_TRUE(missing.readBool("Other", "Key", true));
    EXPECT_FALSE(std::filesystem::exists(missing.path())) << "reading must not create the file";

    const IniFile file(dir.write("a.ini", "[Other]\nKey=1\n"));
    EXPECT_EQ(file.readString("Nothing", "Key", "d"), "d");
    EXPECT_EQ(file.readString("Other", "Nothing", "d"), "d");
}

TEST_F(IniTest, NamesCompareWithoutCase) {
    const IniFile file(dir.write("a.ini", "[EsdSet]\nIpPort=5001\n"));
    // Read as esdset/IPPORT, the entry stored as EsdSet/IpPort still gives 5001.
    EXPECT_EQ(file.readInt("esdset", "IPPORT", 0), 5001);
    ASSERT_TRUE(file.writeString("ESDSET", "ipport", "6001"));
    EXPECT_EQ(file.readInt("EsdSet", "IpPort", 0), 6001);
    EXPECT_EQ(file.keys("EsdSet").size(), 1u) << "a differently cased write must replace, not add";
}

TEST_F(IniTest, NumbersAndFlagsReadLikeTheProfileFunctions) {
    const IniFile file(dir.write("a.ini", "[S]\nplain=12\nsigned=-7\ntrailing=30abc\nword=abc\nzero=0\nempty=\n"));
    struct Case {
        const char* key;
        long long number;
        bool flag;
    } cases[] = {{"plain", 12, true}, {"signed", -7, true}, {"trailing", 30, true},
                 {"word", 99, true},  {"zero", 0, false},   {"empty", 99, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(file.readInt("S", c.key, 99), c.number) << c.key;
        EXPECT_EQ(file.readBool("S", c.key, true), c.flag) << c.key;
    }
}

TEST_F(IniTest, WritesKeepOtherEntriesAndEightBitTexts) {
    const IniFile file(dir.path() / "new.ini");
    const std::string greek = "\xC1\xE8\xDE\xED\xE1";  // 8-bit text, stored as it is
    ASSERT_TRUE(file.writeString("Text", "sConfirm", greek));
    ASSERT_TRUE(file.writeInt("Other", "Count", 3));
    ASSERT_TRUE(file.writeBool("Other", "flgPopDlg", true));
    EXPECT_EQ(file.readString("Text", "sConfirm"), greek);
    EXPECT_EQ(file.readInt("Other", "Count", 0), 3);
    EXPECT_TRUE(file.readBool("Other", "flgPopDlg", false));
    // Sections are listed in the order they were first written.
    EXPECT_EQ(file.sections(), (std::vector<std::string>{"Text", "Other"}));

    ASSERT_TRUE(file.eraseKey("Other", "Count"));
    EXPECT_EQ(file.keys("Other"), std::vector<std::string>{"flgPopDlg"});
    ASSERT_TRUE(file.eraseSection("Text"));
    EXPECT_FALSE(file.hasSection("Text"));
}

TEST_F(IniTest, EachAccessSeesChangesMadeBehindItsBack) {
    const auto path = dir.write("a.ini", "[S]\nk=1\n");
    const IniFile file(path);
    EXPECT_EQ(file.readInt("S", "k", 0), 1);
    dir.write("a.ini", "[S]\nk=2\n");
    EXPECT_EQ(file.readInt("S", "k", 0), 2);
}

TEST_F(IniTest, WritesTouchOnlyTheirOwnLine) {
    const auto path = dir.write("info.ini", "; written by the device library\r\n[KX8]\r\nTotalSignatures=345     \r\n"
                                            "Model = X\r\n\r\n[Other]\r\nk=1\r\n");
    const IniFile file(path);
    // A new key is added after the last entry of its section, before the blank line; the replaced
    // key takes the name as written this time ("model=Y"), while the comment, the CRLF line ends
    // and the other line's trailing spaces stay as they were.
    ASSERT_TRUE(file.writeString("kx8", "DailySignatures", "12"));
    ASSERT_TRUE(file.writeString("KX8", "model", "Y"));
    EXPECT_EQ(test::TempDir::read(path),
              "; written by the device library\r\n[KX8]\r\nTotalSignatures=345     \r\nmodel=Y\r\n"
              "DailySignatures=12\r\n\r\n[Other]\r\nk=1\r\n");
}

TEST_F(IniTest, LineBreaksCannotSmuggleEntriesIn) {
    const IniFile file(dir.path() / "a.ini");
    // Line breaks in a value, a ']' in a section name, an '=' in a key and an empty key are all
    // refused, and none of these calls creates the file.
    EXPECT_FALSE(file.writeString("S", "k", "v\r\n[Keys]\r\nER1=00"));
    EXPECT_FALSE(file.writeString("S]x", "k", "v"));
    EXPECT_FALSE(file.writeString("S", "k=x", "v"));
    EXPECT_FALSE(file.writeString("S", "", "v"));
    EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST_F(IniTest, PrivateFilesAreOwnerOnly) {
    IniFile file(dir.path() / "secret.cfg");
    // privateFile() is called before the first write, which creates the file 0600.
    file.privateFile();
    ASSERT_TRUE(file.writeString("EsdSet", "aesKey", "00"));
    struct stat info {};
    ASSERT_EQ(stat(file.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

unsigned modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    // Masking with 07777 keeps the set-id and sticky bits, so any extra bit also fails the
    // comparison.
    return info.st_mode & 07777;
}

// Every write replaces the file; the one that comes in must not be readable by
// more people than the one it replaced, whichever object writes it.
TEST_F(IniTest, RewritesKeepTheModeOfTheFileTheyReplace) {
    using Edit = bool (*)(const IniFile&);
    const struct {
        const char* name;
        Edit edit;
    } edits[] = {
        {"write a key", [](const IniFile& f) { return f.writeString("EsdSet", "aesKey", "11"); }},
        {"erase a key", [](const IniFile& f) { return f.eraseKey("EsdSet", "IpAddr"); }},
        {"erase a section", [](const IniFile& f) { return f.eraseSection("Other"); }},
    };
    // 0400 is included: the edit still succeeds, and the file that replaces the old one stays
    // read-only.
    for (const unsigned mode : {0600u, 0640u, 0644u, 0400u}) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) + ", mode " + std::to_string(mode));
            // Written again for each case, so every edit starts from the same content and the mode
            // under test.
            const auto path = dir.write("sealapidll.cfg", "[EsdSet]\nIpAddr=127.0.0.1\naesKey=00\n[Other]\nk=1\n");
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            const IniFile file(path);  // not asked to be private
            ASSERT_TRUE(edit.edit(file));
            EXPECT_EQ(modeOf(path), mode);
        }
    }
}

TEST_F(IniTest, NewFilesTakeTheWritersChoice) {
    IniFile secret(dir.path() / "secret.cfg");
    secret.privateFile();
    const IniFile plain(dir.path() / "plain.ini");
    ASSERT_TRUE(secret.writeString("EsdSet", "aesKey", "00"));
    ASSERT_TRUE(plain.writeString("S", "k", "v"));
    EXPECT_EQ(modeOf(secret.path()), 0600u);
    // Without privateFile() a new file comes out 0644.
    EXPECT_EQ(modeOf(plain.path()), 0644u);
}

TEST_F(IniTest, UnwritableFolderFailsTheWrite) {
    const IniFile file(dir.path() / "missing-folder" / "a.ini");
    // The folder does not exist, so the write returns false.
    EXPECT_FALSE(file.writeString("S", "k", "v"));
}

}  // namespace
}  // namespace seal
