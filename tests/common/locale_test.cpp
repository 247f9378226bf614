/*
 * Checks the text tables and TLanguage, which loads captions from INI-style .lng files by name or
 * by section and key, writes templates of them in write mode, and localises form descriptions. The
 * tests cover the tables' names and English defaults, WithNumbers' filling of numeric conversions,
 * and fallbacks when files or keys are missing. They also check how many bytes a load reads, table
 * swaps seen by concurrent readers, and that the shipped English and Greek files match the tables.
 * A LanguageTest fixture gives each test a temporary folder and one TLanguage, and several tests
 * use fresh instances as well.
 */
#include "common/locale.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/ini.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

// SEAL_DATA_DIR is supplied by the build and names the folder of the shipped .lng files.
const std::filesystem::path kDataDir = SEAL_DATA_DIR;

std::string toCp1253(const std::string& utf8) {
    // Converts UTF-8 test strings to the single-byte CP1253 code page the Greek file uses, so they
    // compare byte for byte.
    iconv_t cd = iconv_open("CP1253", "UTF-8");
    std::string in = utf8;
    // Twice the input plus one byte is more than a single-byte target can need.
    std::string out(in.size() * 2 + 1, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const auto done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A conversion error fails the calling test, and whatever was converted so far is still
    // returned.
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << utf8;
    out.resize(out.size() - outLeft);
    return out;
}

// The placeholders of a text, in order: a translation must keep them.
std::vector<std::string> placeholders(const std::string& text) {
    // Matches printf-style conversions with optional flags, width and precision, such as "%0.4d"
    // or "%s".
    static const std::regex pattern(R"(%[-0-9.]*[sdxXf])");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

std::vector<std::string> stationNames() {
    return {StationTextNames().begin(), StationTextNames().end()};
}

// The template write mode makes for a table.
std::string writeTemplate(const test::TempDir& dir, const std::string& name, bool station) {
    // With write mode on, loading writes each table name and its current text into the file
    // instead of reading it.
    TLanguage language;
    const auto file = dir.path() / name;
    language.openFile(file);
    language.setWriteMode(true);
    EXPECT_TRUE(station ? language.loadStationTexts() : language.loadTexts(LibraryTexts()));
    return test::TempDir::read(file);
}

// Captions come from files a translator edits: numbers go in by text, and
// whatever else the caption holds stays as it is.
TEST(TextTablesTest, WithNumbersFillsEachNumberConversionInOrderAndNothingElse) {
    // WithNumbers replaces only the d-style conversions, in order, each with the given text as it
    // stands. %s, %n, a lone % and conversions left over after the values run out stay in the
    // caption.
    const struct {
        const char* caption;
        std::initializer_list<std::string> values;
        const char* shown;
    } cases[] = {
        {"FROM Z %0.4d TO Z %0.4d", {"0001", "0012"}, "FROM Z 0001 TO Z 0012"},
        {"Process page %d/%d", {"2", "3"}, "Process page 2/3"},
        {"%s and %n stay, %d goes", {"7"}, "%s and %n stay, 7 goes"},
        {"more %d than %d values", {"1"}, "more 1 than %d values"},
        {"a lone % at the end %", {"1"}, "a lone % at the end %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seal::WithNumbers(c.caption, c.values), c.shown) << c.caption;
    }
}

TEST(TextTablesTest, NamesAndDefaults) {
    // Counts and edge names pin the tables' size and order. The station list is three groups, 175,
    // 107 and 1 names, plus nothing else.
    ASSERT_EQ(LibraryTexts().size(), 286u);
    EXPECT_EQ(LibraryTexts().front().name, "sConfirm");
    EXPECT_EQ(LibraryTexts()[104].name, "sCustomerTINErr");
    EXPECT_EQ(LibraryTexts().back().name, "SInvalidIntegerValue");
    EXPECT_EQ(StationTextNames().size(), 175u + 107u + 1u);

    std::set<std::string_view> unique;
    for (const auto& text : AllTexts()) {
        EXPECT_TRUE(unique.insert(text.name).second) << text.name;
        // Names are unique across all tables, and SInvalidIntegerValue is the only one whose
        // English default is empty.
        EXPECT_EQ(text.english.empty(), text.name == "SInvalidIntegerValue") << text.name;
    }
    for (const auto name : StationTextNames()) {
        EXPECT_TRUE(DefaultText(name)) << name;
    }
    struct Case {
        const char* name;
        const char* english;
    } cases[] = {
        {"sConfirm", "Confirm"},
        {"sEFileTotalErr", "e File Total error"},
        {"sWaitFileExists", "Waiting... File alread exist: %s"},
        {"sDisconnectSign", "WITHOUT SIGNATURE DUE TO THE PROBLEM OF THE ESD WITH SERIAL NUMBER %s"},
        {"sGetEsdDateTimeFail", "Get ESD Date Time Fail."},
        {"ReseRptvatRegNoIssuer", "VAT Reg. no. of issuer"},
        {"RessRptiv", "Aes Encrypt iv"},
        {"sfinFromZToZCap", "FROM Z %0.4d TO Z %0.4d"},
        {"s24HoursPrintZFirst", "Z report are expired 24 hours from the first slip."},
    };
    // Defaults are compared verbatim, spacing and spelling included, because shipped files and
    // templates are built from them.
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultText(c.name), c.english) << c.name;
    }
    // DefaultText is empty for a name that is in no table, so the test can check it as a bool.
    EXPECT_FALSE(DefaultText("sNoSuchText"));
}

class LanguageTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TLanguage language;
};

TEST_F(LanguageTest, MissingFileChangesNothing) {
    const auto first = dir.write("first.lng", "[String]\nsConfirm=Sure?\n");
    ASSERT_EQ(language.setLangFile(first), 0);
    // setLangFile returns -1 both for an absent path and for a folder, and keeps the file and
    // texts already loaded.
    EXPECT_EQ(language.setLangFile(dir.path() / "absent.lng"), -1);
    EXPECT_EQ(language.setLangFile(dir.path()), -1);  // a folder is no file
    EXPECT_EQ(language.openedFile(), first);
    EXPECT_EQ(language.text("sConfirm"), "Sure?");
}

TEST_F(LanguageTest, AFileWithOneTextChangesOnlyThatText) {
    // Section and key names match whatever their case, and the blanks around '=' are trimmed.
    const auto file = dir.write("one.lng", "[string]\nSCONFIRM = Are you certain?\n");
    ASSERT_EQ(language.setLangFile(file), 0);
    for (const auto& text : AllTexts()) {
        const std::string expected = text.name == "sConfirm" ? "Are you certain?" : std::string(text.english);
        EXPECT_EQ(language.text(text.name), expected) << text.name;
    }
    // An unknown name gives an empty text.
    EXPECT_EQ(language.text("sNoSuchText"), "");
}

// Bytes this process has read through read() and its kind so far.
std::uint64_t bytesReadSoFar() {
    // Linux counts the bytes each process reads under "rchar:" in /proc/self/io, whether from
    // files or elsewhere.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A table of hundreds of names is loaded from one reading of the file, not
// one per name: a large language file must cost its size once, not its size
// times the number of names.
TEST_F(LanguageTest, ATableIsLoadedFromOneReadingOfTheFile) {
    std::string bytes = "[String]\r\nsConfirm=Sure?\r\n[EsdStatus]\r\nchkbFlag11.Caption=no paper\r\n[Notes]\r\n";
    // Filler notes grow the file past 1 MiB, so reading it once per name would be far over the
    // limit below.
    for (int i = 0; bytes.size() < (1u << 20); ++i) {
        bytes += "note" + std::to_string(i) + "=a remark a translator left in the file\r\n";
    }
    const auto file = dir.write("large.lng", bytes);
    const struct {
        const char* name;
        std::function<bool(TLanguage&)> load;
    } loads[] = {
        {"the library's table", [&](TLanguage& l) { return l.setLangFile(file) == 0; }},
        {"the station's texts",
         [&](TLanguage& l) {
             l.openFile(file);
             return l.loadStationTexts();
         }},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        TLanguage fresh;
        const std::uint64_t before = bytesReadSoFar();
        ASSERT_TRUE(load.load(fresh));
        const std::uint64_t read = bytesReadSoFar() - before;
        EXPECT_EQ(fresh.text("sConfirm"), "Sure?");
        // sInfoCap is absent from the file, so it shows that defaults still fill names the file
        // lacks.
        EXPECT_EQ(fresh.text("sInfoCap"), "Information");
        // Three times the file size leaves room for other reads in the process but not for one
        // reading per name.
        EXPECT_LT(read, 3 * bytes.size()) << "the file was read " << read / bytes.size() << " times";
    }
}

TEST_F(LanguageTest, NothingLoadsWithoutAFile) {
    std::string value = "kept";
    // Before a file is opened, every load returns false and leaves its output as it was.
    EXPECT_FALSE(language.loadText("sConfirm", value));
    EXPECT_FALSE(language.loadTexts(LibraryTexts()));
    EXPECT_FALSE(language.loadStationTexts());
    EXPECT_EQ(value, "kept");

    // Language 1 selects Sealdesk_gk.lng in the folder, and language 2 selects no file.
    language.selectLanguage(dir.path(), 2);  // no file for other languages
    EXPECT_FALSE(language.openedFile());
    language.selectLanguage(dir.path(), 1);
    EXPECT_EQ(language.openedFile(), dir.path() / "Sealdesk_gk.lng");
    // An opened path whose file is absent still loads, and every text keeps its default.
    EXPECT_TRUE(language.loadStationTexts());  // a missing file reads as defaults
    EXPECT_EQ(language.text("sConfirm"), "Confirm");
    language.closeLanguage();
    EXPECT_FALSE(language.openedFile());
}

TEST_F(LanguageTest, SectionTextsAndLists) {
    const auto file = dir.write("s.lng", "[EsdStatus]\nchkbFlag11.Caption=no paper\n[Kinds]\n1=Second\n");
    language.openFile(file);
    ASSERT_TRUE(language.loadStationTexts());
    EXPECT_EQ(language.sectionText("EsdStatus", "chkbFlag11.Caption"), "no paper");
    // A section key missing from the file gives the English default of the station's section
    // texts.
    EXPECT_EQ(language.sectionText("EsdStatus", "chkbFlag17.Caption"), "the fiscal memory is full");

    std::vector<std::string> items{"first", "second"};
    // The count is the highest index read, so two means keys 0 to 2. items grows to three entries,
    // key 1 replaces "second", and key 2, absent from the file, becomes empty.
    ASSERT_TRUE(language.loadTextList("Kinds", items, 2));
    EXPECT_EQ(items, (std::vector<std::string>{"first", "Second", ""}));
    std::string value = "default";
    // A missing key leaves value as it was and still returns true.
    ASSERT_TRUE(language.loadSectionText("Kinds", "9", value));
    EXPECT_EQ(value, "default");
}

TEST_F(LanguageTest, WriteModeWritesEveryName) {
    const auto file = dir.path() / "template.lng";
    language.openFile(file);
    language.setWriteMode(true);
    // Write mode writes each name's current text, so a text set before the load is what the file
    // gets.
    language.setText("sConfirm", "Changed before writing");
    ASSERT_TRUE(language.loadStationTexts());
    std::vector<std::string> items{"a", "b"};
    ASSERT_TRUE(language.loadTextList("Kinds", items, 1));

    const IniFile ini(file);
    // Every station name is written to [String] in table order.
    EXPECT_EQ(ini.keys("String"), stationNames());
    EXPECT_EQ(ini.readString("String", "sConfirm"), "Changed before writing");
    EXPECT_EQ(ini.readString("String", "sEFileTotalErr"), "e File Total error");
    EXPECT_EQ(ini.keys("EsdStatus").size(), StationSectionTexts().size());
    // A list of count 1 writes keys 0 and 1, one for each index.
    EXPECT_EQ(ini.keys("Kinds"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(language.text("sConfirm"), "Changed before writing");  // writing reads nothing back
}

// The part of a shipped file from its first window section on: the windows'
// captions, which the windows' own tests check (the tables here know no window).
std::string::size_type windowSectionsStart(const std::string& file, const std::string& made) {
    // Walks the section headers from each "\r\n[" and returns the offset of the first bracketed
    // header that the made template does not contain. Without one, the whole file counts as
    // template.
    std::string::size_type at = 0;
    while ((at = file.find("\r\n[", at)) != std::string::npos) {
        const auto end = file.find(']', at);
        // The substring includes both brackets, so "[String]" is looked up and not just the name.
        if (end == std::string::npos || made.find(file.substr(at + 2, end - at - 1)) == std::string::npos) {
            return at + 2;
        }
        at = end;
    }
    return file.size();
}

// The text sections of the shipped English files are what write mode makes,
// so none lacks a name. SEAL_REGENERATE_LANG=1 rewrites them after a change of
// the tables, keeping the windows' sections.
TEST_F(LanguageTest, ShippedEnglishFilesAreCompleteTemplates) {
    const struct {
        const char* name;
        bool station;
    } files[] = {{"Sealdesk_en.lng", true}, {"sealapi_en.lng", false}};
    for (const auto& f : files) {
        const std::string made = writeTemplate(dir, f.name, f.station);
        const std::string shipped = test::TempDir::read(kDataDir / f.name);
        const auto windows = windowSectionsStart(shipped, made);
        // The window sections are appended after a blank line so they stay exactly as shipped.
        const std::string windowSections = windows < shipped.size() ? "\r\n" + shipped.substr(windows) : "";
        // With the variable set, the shipped file is rewritten first, and the comparison below
        // then passes.
        if (std::getenv("SEAL_REGENERATE_LANG") != nullptr) {
            // The rewrite uses writeFileReplacing from platform/files.h.
            ASSERT_TRUE(writeFileReplacing(kDataDir / f.name, made + windowSections));
        }
        EXPECT_EQ(test::TempDir::read(kDataDir / f.name), made + windowSections) << f.name;
    }
    TLanguage library;
    ASSERT_EQ(library.setLangFile(kDataDir / "sealapi_en.lng"), 0);
    // Reading the shipped library file back must give every English default.
    for (const auto& text : LibraryTexts()) {
        // The INI layer trims values, as the profile functions do; only the
        // leading blanks of one caption are lost that way.
        std::string expected(text.english);
        if (text.name == "sContentCap") {
            expected = "content:";
        }
        EXPECT_EQ(library.text(text.name), expected) << text.name;
    }
}

TEST_F(LanguageTest, GreekFileTranslatesEveryStationText) {
    language.selectLanguage(kDataDir, 1);
    ASSERT_TRUE(language.loadStationTexts());
    EXPECT_EQ(language.text("sConfirm"), toCp1253("Επιβεβαίωση"));
    EXPECT_EQ(language.text("sCustomerTINErr"), toCp1253("Σφάλμα ΑΦΜ πελάτη"));
    EXPECT_EQ(language.sectionText("EsdStatus", "chkbFlag11.Caption"), toCp1253("ο εκτυπωτής δεν έχει χαρτί"));

    const IniFile ini(kDataDir / "Sealdesk_gk.lng");
    EXPECT_EQ(ini.keys("String"), stationNames());
    for (const auto name : StationTextNames()) {
        // Every station name has a default, as NamesAndDefaults checks, so this dereference is
        // sound.
        const std::string english(*DefaultText(name));
        const std::string greek = language.text(name);
        // A translation keeps the same placeholders in the same order, so the same arguments can
        // fill it.
        EXPECT_EQ(placeholders(greek), placeholders(english)) << name;
        // Every text with words is translated: Greek letters are 0xC1-0xFE in CP1253.
        const bool hasGreek = std::any_of(greek.begin(), greek.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0xB6 && static_cast<unsigned char>(c) <= 0xFE;
        });
        // Empty texts and "sha1" need no Greek letters.
        const bool untranslatable = english.empty() || english == "sha1";
        EXPECT_TRUE(hasGreek || untranslatable) << name;
    }
    for (const auto& text : StationSectionTexts()) {
        // Every section text of the station differs from its English default, so the Greek file
        // translates each one.
        EXPECT_NE(language.sectionText(text.section, text.key), text.english) << text.key;
    }
}

TEST_F(LanguageTest, ReadersSeeWholeTablesWhileFilesChange) {
    const auto first = dir.write("a.lng", "[String]\nsConfirm=A\nsInfoCap=A\n");
    const auto second = dir.write("b.lng", "[String]\nsConfirm=B\nsInfoCap=B\n");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::jthread> readers;
    for (int i = 0; i < 3; ++i) {
        // Readers poll without a pause, so they run while tables are being swapped.
        readers.emplace_back([&] {
            while (!stop) {
                const std::string value = language.text("sConfirm");
                // Any value other than the default or one file's whole text would be a mix or a
                // partly loaded table.
                if (value != "Confirm" && value != "A" && value != "B") {
                    ++bad;
                }
            }
        });
    }
    // Ten loads alternate between the files, and the last (i = 9) loads the second file.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(language.setLangFile(i % 2 == 0 ? first : second), 0);
    }
    stop = true;
    // Clearing the vector joins the jthreads, so bad is final before it is checked.
    readers.clear();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(language.text("sConfirm"), "B");
    EXPECT_EQ(language.text("sInfoCap"), "B");
}

FormDescription sampleForm() {
    FormDescription form;
    form.caption = "Settings";
    // Components hold a name, a kind, a text, a hint and two flags. The write test below shows
    // that a false second flag keeps a component out of the file, whatever the first.
    form.components = {
        {"btnSave", FormComponent::Kind::Control, "Save", "Save the settings", true, true},
        {"edtPath", FormComponent::Kind::DataControl, "/var/abc/", "", true, true},
        {"btnHidden", FormComponent::Kind::Control, "Hidden", "", false, false},
        {"btnDisabled", FormComponent::Kind::Control, "Disabled", "", false, true},
        {"lblEmpty", FormComponent::Kind::Control, "", "", true, true},
        {"mnuExit", FormComponent::Kind::MenuItem, "Exit", "Leave", true, true},
        {"mnuSep", FormComponent::Kind::MenuItem, "-", "", true, true},
        {"mnuSecret", FormComponent::Kind::MenuItem, "Secret", "", true, false},
    };
    return form;
}

TEST_F(LanguageTest, LocalizeFormReadsCaptionsButLeavesDataAlone) {
    FormDescription form = sampleForm();
    // With no file opened, localizeForm returns false and leaves the form as it was.
    EXPECT_FALSE(language.localizeForm(form, "Param", dir.path()));
    EXPECT_EQ(form.caption, "Settings");

    const auto file = dir.write("f.lng",
                                "[Param]\nCaptionB=Parameters\nbtnSave.Caption=Store\nbtnSave.Hint=Store them\n"
                                "edtPath.Caption=/etc/\nmnuExit.Caption=Quit\n[Other]\nbtnSave.Caption=Wrong\n");
    language.openFile(file);
    ASSERT_TRUE(language.localizeForm(form, "Param", dir.path()));
    EXPECT_EQ(form.caption, "Parameters");
    EXPECT_EQ(form.components[0].text, "Store");
    EXPECT_EQ(form.components[0].hint, "Store them");
    // A data control's text is data, not a caption, so its key in the file is ignored.
    EXPECT_EQ(form.components[1].text, "/var/abc/");
    EXPECT_EQ(form.components[5].text, "Quit");
    // A hint with no key in the file keeps its value.
    EXPECT_EQ(form.components[5].hint, "Leave");
    EXPECT_FALSE(form.font);

    // The font comes from the General section of sealdesk.ini in the folder passed in. Without
    // that file the form gets no font.
    dir.write("sealdesk.ini", "[General]\nFontName=DejaVu Sans\nFontSize=10\n");
    ASSERT_TRUE(language.localizeForm(form, "Param", dir.path()));
    ASSERT_TRUE(form.font);
    EXPECT_EQ(form.font->name, "DejaVu Sans");
    EXPECT_EQ(form.font->size, 10);
    EXPECT_EQ(form.font->charSet, 1);
}

TEST_F(LanguageTest, LocalizeFormWritesWhatAUserCanSee) {
    const auto file = dir.path() / "w.lng";
    language.openFile(file);
    language.setWriteMode(true);
    FormDescription form = sampleForm();
    ASSERT_TRUE(language.localizeForm(form, "Param", dir.path()));
    const IniFile ini(file);
    // Only texts a user can see are written: the data control, the component with a false second
    // flag, the empty caption, the "-" separator and the empty hints are left out.
    EXPECT_EQ(ini.keys("Param"), (std::vector<std::string>{"CaptionB", "btnSave.Caption", "btnSave.Hint",
                                                            "btnDisabled.Caption", "mnuExit.Caption",
                                                            "mnuExit.Hint"}));
    EXPECT_EQ(ini.readString("Param", "btnDisabled.Caption"), "Disabled");
}

}  // namespace
}  // namespace seal
