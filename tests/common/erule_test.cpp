/*
 * Tests CheckeRule on a TeFileRec — its result, the failure code it sets and the record type it
 * leaves behind — alongside the helpers around it: amount and record-type parsing, the sign table,
 * the line and file forms of a record, and folder scans for the Z folder and the next daily
 * number. Most cases start from goodRecord() and change one thing, so each failure points at one
 * rule. Tests that touch disk work in a TempDir, and one test routes log messages to a Recorder
 * and clears the target at its end.
 */
#include "common/erule.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "common/erulefiles.h"
#include "common/pubfunc.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

// Collects the log lines the check posts.
class Recorder : public MessageSink {
public:
    // The lock keeps concurrent posts from interleaving on lines; the test reads lines without it
    // only after CheckeRule has returned.
    void post(MessageId, std::string_view text) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A document that passes every rule: type 173 ("+"), net A 10.00 with VAT 2.40.
TeFileRec goodRecord() {
    // 10.00 + 2.40 = 12.40, so the total matches; the recipient "AB-12345" holds letters and a
    // dash and still passes.
    TeFileRec rec;
    rec.vatRegNoIssuer = "123456789";
    rec.vatRegNoRecp = "AB-12345";
    rec.recordType = "173";
    rec.ratfSeries = "A";
    rec.recordNo = "15";
    rec.amtA = "10.00";
    rec.amtB = rec.amtC = rec.amtD = rec.amtE = "0.00";
    rec.vatA = "2.40";
    rec.vatB = rec.vatC = rec.vatD = "0.00";
    rec.recordGt = "12.40";
    rec.currencyCode = "EUR";
    return rec;
}

// amt holds nets A to E and vat holds VAT A to D, so net E has no VAT of its own.
struct Amounts {
    const char* amt[5];
    const char* vat[4];
    const char* total;
};

// Nets go to field indices kFirstAmountField to +4 and VAT to +5 to +8, the same order as
// amtA…amtE, vatA…vatD in an E line.
void setAmounts(TeFileRec& rec, const Amounts& a) {
    for (int i = 0; i < 5; ++i) {
        rec.field(kFirstAmountField + i) = a.amt[i];
    }
    for (int i = 0; i < 4; ++i) {
        rec.field(kFirstAmountField + 5 + i) = a.vat[i];
    }
    rec.recordGt = a.total;
}

// goodRecord's amounts with every sign flipped, for minus types and reversals.
const Amounts kNegative{{"-10.00", "0", "0", "0", "0"}, {"-2.40", "0", "0", "0"}, "-12.40"};
const Amounts kZero{{"0", "0", "0", "0", "0"}, {"0", "0", "0", "0"}, "0"};

// Each case starts from goodRecord, applies one change and checks three things: the result, the
// failure code, and recordType afterwards, since a valid reversal "215#173" is rewritten to "215"
// while any failure leaves the type as given.
TEST(CheckeRuleTest, EachRuleAndCode) {
    struct Case {
        const char* what;
        std::function<void(TeFileRec&)> change;
        std::vector<std::string> exceptions;
        bool valid;
        std::string_view code;
        const char* typeAfter;
    } cases[] = {
        {"valid document", [](TeFileRec&) {}, {}, true, kERuleValid, "173"},
        {"comma amounts", [](TeFileRec& r) { setAmounts(r, {{"10,00", "0", "0", "0", "0"}, {"2,40", "0", "0", "0"}, "12,40"}); },
         {}, true, kERuleValid, "173"},
        {"total one cent off", [](TeFileRec& r) { r.recordGt = "12.41"; }, {}, false, kERuleTotal, "173"},
        {"VAT on a zero net, totals adding up",
         [](TeFileRec& r) { setAmounts(r, {{"0", "0", "0", "0", "0"}, {"1.00", "0", "0", "0"}, "1.00"}); }, {}, false,
         kERuleNetHasValue, "173"},
        {"VAT B on a zero net B",
         [](TeFileRec& r) { setAmounts(r, {{"10.00", "0", "0", "0", "0"}, {"0", "0.50", "0", "0"}, "10.50"}); }, {},
         false, kERuleNetHasValue, "173"},
        {"net E without VAT is fine",
         [](TeFileRec& r) { setAmounts(r, {{"0", "0", "0", "0", "3.00"}, {"0", "0", "0", "0"}, "3.00"}); }, {}, true,
         kERuleValid, "173"},
        // Nine parts that each fit 32 bits but whose sum does not: wrapped to
        // 32 bits they would add up to this total.
        {"sum beyond 32 bits", [](TeFileRec& r) {
             // 20000000.00 is 2,000,000,000 cents, so the sum is 4,000,000,000; minus 2^32 that is
             // -294,967,296 cents, the total given here.
             r.recordType = "501";
             setAmounts(r, {{"20000000.00", "20000000.00", "0", "0", "0"}, {"0", "0", "0", "0"}, "-2949672.96"});
         }, {}, false, kERuleTotal, "501"},
        {"plus type with negative amounts", [](TeFileRec& r) { setAmounts(r, kNegative); }, {}, false,
         kERuleRecordType, "173"},
        {"minus type with negative amounts", [](TeFileRec& r) { r.recordType = "56"; setAmounts(r, kNegative); }, {},
         true, kERuleValid, "56"},
        {"reversal of a plus type", [](TeFileRec& r) { r.recordType = "215#173"; setAmounts(r, kNegative); }, {}, true,
         kERuleValid, "215"},
        {"reversal with positive amounts", [](TeFileRec& r) { r.recordType = "215#173"; }, {}, false,
         kERuleRecordType, "215#173"},
        {"reversal of a reversal", [](TeFileRec& r) { r.recordType = "215#215"; setAmounts(r, kNegative); }, {}, false,
         kERuleRecordType, "215#215"},
        {"reversal of 501", [](TeFileRec& r) { r.recordType = "215#501"; setAmounts(r, kNegative); }, {}, false,
         kERuleRecordType, "215#501"},
        {"reversal of a type without row", [](TeFileRec& r) { r.recordType = "215#999"; setAmounts(r, kNegative); },
         {}, false, kERuleRecordType, "215#999"},
        {"329 with negative net E",
         [](TeFileRec& r) {
             // Type 329 passes with a negative net E: 10.00 - 5.00 + 2.40 = 7.40, while the
             // unchanged zero net E in the next case fails the type rule.
             r.recordType = "329";
             setAmounts(r, {{"10.00", "0", "0", "0", "-5.00"}, {"2.40", "0", "0", "0"}, "7.40"});
         }, {}, true, kERuleValid, "329"},
        {"329 with zero net E", [](TeFileRec& r) { r.recordType = "329"; }, {}, false, kERuleRecordType, "329"},
        {"reversal of 329",
         [](TeFileRec& r) {
             // The reversal of 329 flips every sign, net E turning positive, and is accepted and
             // rewritten to 215.
             r.recordType = "215#329";
             setAmounts(r, {{"-10.00", "0", "0", "0", "5.00"}, {"-2.40", "0", "0", "0"}, "-7.40"});
         }, {}, true, kERuleValid, "215"},
        {"501 takes any signs",
         [](TeFileRec& r) {
             // Type 501 takes mixed signs: 10.00 - 4.00 + 2.40 - 0.50 = 7.90.
             r.recordType = "501";
             setAmounts(r, {{"10.00", "-4.00", "0", "0", "0"}, {"2.40", "-0.50", "0", "0"}, "7.90"});
         }, {}, true, kERuleValid, "501"},
        {"zero type with zero amounts", [](TeFileRec& r) { r.recordType = "40"; setAmounts(r, kZero); }, {}, true,
         kERuleValid, "40"},
        {"zero type with only a total", [](TeFileRec& r) {
             // All parts zero but a total of 5.00: the totals check fails first, before the
             // zero-type check.
             r.recordType = "40";
             setAmounts(r, kZero);
             r.recordGt = "5.00";
         }, {}, false, kERuleTotal, "40"},
        {"zero type with an amount", [](TeFileRec& r) { r.recordType = "40"; }, {}, false, kERuleRecordType, "40"},
        {"type without row", [](TeFileRec& r) { r.recordType = "999"; }, {}, false, kERuleRecordType, "999"},
        {"type with suffix", [](TeFileRec& r) { r.recordType = "173$05"; }, {}, true, kERuleValid, "173$05"},
        {"type with one part", [](TeFileRec& r) { r.recordType = "173#"; }, {}, false, kERuleRecordType, "173#"},
        {"type with a letter", [](TeFileRec& r) { r.recordType = "17A3"; }, {}, false, kERuleRecordType, "17A3"},
        {"issuer of 8 digits", [](TeFileRec& r) { r.vatRegNoIssuer = "12345678"; }, {}, false, kERuleIssuerTin, "173"},
        {"issuer with a letter", [](TeFileRec& r) { r.vatRegNoIssuer = "12345678A"; }, {}, false, kERuleIssuerTin,
         "173"},
        {"issuer of 12 digits", [](TeFileRec& r) { r.vatRegNoIssuer = "123456789012"; }, {}, true, kERuleValid, "173"},
        {"customer of 4 digits", [](TeFileRec& r) { r.vatRegNoRecp = "1234"; }, {}, false, kERuleCustomerTin, "173"},
        {"customer of 4 digits, exempt type", [](TeFileRec& r) { r.vatRegNoRecp = "1234"; }, {"138", "173"}, true,
         kERuleValid, "173"},
        {"exemption is by whole code", [](TeFileRec& r) { r.vatRegNoRecp = ""; r.recordType = "173$05"; },
         {"173"}, false, kERuleCustomerTin, "173$05"},
        {"reversal exempt as 215", [](TeFileRec& r) {
             // Exemptions are matched against the rewritten type 215, so listing 215 exempts the
             // empty recipient while listing 173 in the next case does not.
             r.recordType = "215#173";
             setAmounts(r, kNegative);
             r.vatRegNoRecp = "";
         }, {"215"}, true, kERuleValid, "215"},
        {"reversal not exempt by the reversed type", [](TeFileRec& r) {
             r.recordType = "215#173";
             setAmounts(r, kNegative);
             r.vatRegNoRecp = "";
         }, {"173"}, false, kERuleCustomerTin, "215"},
        {"totals come before the type", [](TeFileRec& r) { r.recordType = "17A3"; r.recordGt = "1.00"; }, {}, false,
         kERuleTotal, "17A3"},
    };
    // code starts as "stale" so that a call which never assigns it fails the code check.
    for (const auto& c : cases) {
        TeFileRec rec = goodRecord();
        c.change(rec);
        std::string code = "stale";
        EXPECT_EQ(CheckeRule(rec, code, c.exceptions), c.valid) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(rec.recordType, c.typeAfter) << c.what;
    }
}

TEST(CheckeRuleTest, AmountsThatCannotBeReadFailWithTheValidCodeAndALogLine) {
    auto recorder = std::make_shared<Recorder>();
    // Log lines go to the recorder until the target is cleared at the end of the test.
    SetMessageTarget(recorder);
    struct Case {
        int field;
        const char* amount;
    } cases[] = {
        {kFirstAmountField, "ten"},
        {kFirstAmountField + 9, ""},
        {kFirstAmountField, "21474836.48"},  // one cent beyond the 32-bit range: refused, never wrapped
        {kFirstAmountField + 5, "-1e12"},
    };
    for (const auto& c : cases) {
        // Cleared per case so each unreadable amount must post exactly one line.
        recorder->lines.clear();
        TeFileRec rec = goodRecord();
        rec.field(c.field) = c.amount;
        // The copy shows that the record, type included, is left as it was when an amount cannot
        // be read.
        const TeFileRec before = rec;
        std::string code = "stale";
        EXPECT_FALSE(CheckeRule(rec, code, {})) << c.amount;
        // The code stays kERuleValid even though the result is false, which tells an unreadable
        // amount apart from a broken rule.
        EXPECT_EQ(code, kERuleValid) << c.amount;
        EXPECT_EQ(rec, before) << c.amount;
        ASSERT_EQ(recorder->lines.size(), 1u) << c.amount;
        EXPECT_NE(recorder->lines[0].find("]: CheckeRule:"), std::string::npos) << recorder->lines[0];
    }
    SetMessageTarget(nullptr);
}

// Each failure code maps to a message name, and the valid code to an empty one.
TEST(CheckeRuleTest, FailureCodesNameTheirMessages) {
    EXPECT_EQ(CheckeRuleMessageName(kERuleNetHasValue), "sNetHasValueErr");
    EXPECT_EQ(CheckeRuleMessageName(kERuleCustomerTin), "sCustomerTINErr");
    EXPECT_EQ(CheckeRuleMessageName(kERuleIssuerTin), "sIssuerTINErr");
    EXPECT_EQ(CheckeRuleMessageName(kERuleTotal), "sEFileTotalErr");
    EXPECT_EQ(CheckeRuleMessageName(kERuleRecordType), "sRecordTypeFormatErr");
    EXPECT_EQ(CheckeRuleMessageName(kERuleValid), "");
}

TEST(CheckeRuleTest, ExceptionListFromText) {
    // Blanks around each piece are trimmed and empty pieces dropped; the default exception text
    // yields 17 codes.
    EXPECT_EQ(SplitCodeList(" 137, 138,,215 "), (std::vector<std::string>{"137", "138", "215"}));
    EXPECT_EQ(SplitCodeList(kDefaultCustTinExceptions).size(), 17u);
    EXPECT_TRUE(SplitCodeList("").empty());
}

// Rounding is done on the decimal text, not a binary double: "1.015" gives 101.5 cents and rounds
// to even 102, whereas the double nearest 1.015 lies just below it. "0.0051" is above half a cent
// and gives 1, "0.005" is exactly half and gives 0. A comma counts as the decimal point, blanks
// around are allowed, and exponents shift the point. 21474836.474 rounds down to INT32_MAX.
TEST(AmountToCentsTest, ExactDecimalsRoundHalfToEven) {
    struct Case {
        const char* text;
        std::int32_t cents;
    } cases[] = {
        {"12.40", 1240},        {"12.4", 1240},         {"-3", -300},          {"+0.01", 1},
        {"0.125", 12},          {"0.135", 14},          {"-0.125", -12},       {"1.005", 100},
        {"1.015", 102},         {"0.0051", 1},          {"0.005", 0},          {"0.00499999", 0},
        {"1,5", 150},           {" 2.5 ", 250},         {".5", 50},            {"5.", 500},
        {"1e2", 10000},         {"125E-3", 12},         {"0e99", 0},           {"1e-99", 0},
        {"21474836.47", INT32_MAX}, {"-21474836.48", INT32_MIN}, {"21474836.474", INT32_MAX},
        {"000000000000001.00", 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AmountToCents(c.text), c.cents) << c.text;
    }
}

// Malformed texts throw invalid_argument, amounts beyond 32-bit cents throw out_of_range:
// "21474836.475" is 2147483647.5 cents, which rounds half to even up to 2147483648, one past
// INT32_MAX.
TEST(AmountToCentsTest, TextsThatAreNoAmount) {
    for (const char* text : {"", " ", "abc", "1.2.3", "1.000,50", "1e", "--1", "1 2", "0x10", "1e+", ".", "-"}) {
        EXPECT_THROW(AmountToCents(text), std::invalid_argument) << text;
    }
    for (const char* text : {"21474836.48", "21474836.475", "-21474836.49", "1e20", "99999999999"}) {
        EXPECT_THROW(AmountToCents(text), std::out_of_range) << text;
    }
}

// On success the part before '#' or '?' goes to first and the part after to second, with a "$"
// suffix dropped, though "$" alone or twice is refused; after '?' the second part may itself hold
// '#', as "215?17#3" shows. "#73" leaves first empty, "17.3" and "" are accepted, while letters,
// blanks or a trailing separator are not.
TEST(RecordTypeTest, Grammar) {
    struct Case {
        const char* text;
        bool ok;
        const char* first;
        const char* second;
    } cases[] = {
        {"173", true, "173", ""},
        {"173$05", true, "173", ""},
        {"173$", false, "", ""},
        {"173$0$5", false, "", ""},
        {"173#", false, "", ""},
        {"#73", true, "", "73"},
        {"17A3", false, "", ""},
        {"17 3", false, "", ""},
        {"1#2#3", false, "", ""},
        {"215#173", true, "215", "173"},
        {"215#173$05", true, "215", "173"},
        {"215#173$", false, "", ""},
        {"215?173", true, "215", "173"},
        {"215?173$05", true, "215", "173"},
        {"215?173$", false, "", ""},
        {"173?", false, "", ""},
        {"215$1?173", false, "", ""},
        {"215?17#3", true, "215", "17#3"},
        {"17.3", true, "17.3", ""},
        {"", true, "", ""},
    };
    for (const auto& c : cases) {
        // Both preset to "unset" so a failed parse can be shown to leave first alone.
        std::string first = "unset";
        std::string second = "unset";
        EXPECT_EQ(ParseRecordType(c.text, first, second), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(second, c.second) << c.text;
        } else {
            EXPECT_EQ(first, "unset") << c.text;
        }
    }
}

TEST(RecordTypeTest, SignTable) {
    // 113 rows from "40" to "763"; 215, 329 and 501 give an empty sign, as does "17".
    EXPECT_EQ(RecordTypeTable().size(), 113u);
    EXPECT_EQ(RecordTypeTable().front().code, "40");
    EXPECT_EQ(RecordTypeTable().back().code, "763");
    for (const auto& [code, sign] : {std::pair{"40", "0"}, {"54", "+"}, {"173", "+"}, {"215", ""}, {"329", ""},
                                     {"501", ""}, {"502", "0"}, {"751", "+"}, {"763", "-"}, {"17", ""}}) {
        EXPECT_EQ(LookupRecordSign(code), sign) << code;
    }
    // The station appends the rows again each time; the last equal row wins.
    std::vector<TChkeRuleRec> table;
    BuildRecordTypeTable(table);
    BuildRecordTypeTable(table);
    // BuildRecordTypeTable appends rather than clearing, so two calls give 2 × 113 = 226 rows.
    EXPECT_EQ(table.size(), 226u);
    table.push_back({"173", "-"});
    // The appended "173" row with "-" wins over the two "+" rows before it.
    EXPECT_EQ(LookupRecordSign("173", table), "-");
}

TEST(ELineTest, LineForms) {
    TeFileRec rec = goodRecord();
    rec.esdNo = "ABC12345678";
    rec.dailyRegNo = "0007";
    rec.amtA = "10,00";
    rec.currencyCode = "EUR/978";
    rec.sha1 = "9F86D081";
    // The full line has 23 fields: amounts with ',' are written with '.', unset fields stay empty,
    // the currency is kept whole and the signature comes last.
    EXPECT_EQ(FullELine(rec), "123456789;AB-12345;ABC12345678;;;0007;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;"
                              "0.00;0.00;12.40;EUR/978;9F86D081");
    // The short line ends at the currency, keeping only the part before '/'.
    EXPECT_EQ(ShortELine(rec), "123456789;AB-12345;ABC12345678;;;0007;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;"
                               "0.00;0.00;12.40;EUR");
    rec.currencyCode = "EUR";
    // A currency with no '/' part gives "0" as the last field of the short line.
    EXPECT_TRUE(ShortELine(rec).ends_with(";12.40;0"));
}

TEST(ELineTest, FieldCountsAndAmounts) {
    // fields22 has 22 pieces: a full line needs 23, the last being the signature, and a short line
    // exactly 22.
    const std::string fields22 = "1;2;3;4;5;6;7;8;173;A;15;1,50;0;0;0;0;0;0;0;0;1.50;EUR";
    struct Case {
        std::string line;
        bool full;
        bool ok;
    } cases[] = {
        {fields22 + ";SHA", true, true},
        {fields22, true, false},
        {fields22 + ";SHA;extra", true, false},
        {fields22 + ";", true, false},  // an empty last piece is no piece
        {fields22, false, true},
        {fields22 + ";SHA", false, false},
    };
    for (const auto& c : cases) {
        TeFileRec rec;
        // sha1 preset so a refused line can be shown to leave the record untouched.
        rec.sha1 = "kept";
        EXPECT_EQ(ParseELine(c.line, c.full, rec), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(rec.sha1, "kept") << c.line;
        }
    }
    TeFileRec rec;
    ASSERT_TRUE(ParseELine(fields22 + ";SHA", true, rec));
    EXPECT_EQ(rec.recordType, "173");
    // The comma amount "1,50" is stored as "1.50".
    EXPECT_EQ(rec.amtA, "1.50");
    EXPECT_EQ(rec.currencyCode, "EUR");
    EXPECT_EQ(rec.sha1, "SHA");
    ASSERT_TRUE(ParseELine(fields22, false, rec));
    // A short line holds no signature, so parsing one clears sha1.
    EXPECT_EQ(rec.sha1, "");
}

class ERuleFilesTest : public ::testing::Test {
protected:
    // A full E line with the given daily number, Z number "0003" and signature "SIG".
    std::string eLine(const char* daily) {
        TeFileRec rec = goodRecord();
        rec.esdNo = "ABC12345678";
        rec.dailyRegNo = daily;
        rec.zno = "0003";
        rec.sha1 = "SIG";
        return FullELine(rec);
    }
    test::TempDir dir;
};

TEST_F(ERuleFilesTest, ReadAndWriteEFiles) {
    // CRLF endings and a second line: the full read takes the first line, while the short read
    // refuses it because that line has 23 fields.
    const auto file = dir.write("x_e.txt", eLine("0004") + "\r\nsecond line\r\n");
    TeFileRec rec;
    ASSERT_TRUE(ReadEFile(file.string(), true, rec));
    EXPECT_EQ(rec.dailyRegNo, "0004");
    EXPECT_EQ(rec.sha1, "SIG");
    EXPECT_FALSE(ReadEFile(file.string(), false, rec));
    EXPECT_FALSE(ReadEFile(dir.folder() + "missing_e.txt", true, rec));

    const std::string working = dir.folder() + "work_e.txt";
    rec.amtA = "3,50";
    // The short form is written with no line break; the full form matches FullELine.
    ASSERT_TRUE(WriteEFile(rec, working, false));
    EXPECT_EQ(test::TempDir::read(working), ShortELine(rec));
    EXPECT_EQ(test::TempDir::read(working).find('\n'), std::string::npos);
    ASSERT_TRUE(WriteEFile(rec, working, true));
    EXPECT_EQ(test::TempDir::read(working), FullELine(rec));
}

TEST_F(ERuleFilesTest, NextZFolderTakesTheHighestNumber) {
    // A missing or empty folder gives "0001"; otherwise the highest numeric folder name comes back
    // as it stands, not incremented. "PROBLEM", "-5" and the file "0099" are ignored, so "0010"
    // wins until "12345" is added.
    EXPECT_EQ(NextZFolder(dir.folder() + "absent/"), "0001");
    EXPECT_EQ(NextZFolder(dir.folder()), "0001");
    for (const char* name : {"0003", "0010", "PROBLEM", "-5"}) {
        std::filesystem::create_directory(dir.path() / name);
    }
    dir.write("0099", "a file, not a folder");
    EXPECT_EQ(NextZFolder(dir.folder()), "0010");
    std::filesystem::create_directory(dir.path() / "12345");
    EXPECT_EQ(NextZFolder(dir.folder()), "12345");
}

TEST_F(ERuleFilesTest, NextDailyNoFromFiledERecords) {
    const std::string serialFolder = dir.folder() + "ABC12345678/";
    // With nothing filed the answer is 1. Only non-empty, visible _e files whose names start with
    // the serial count, so 0007 is the highest and 8 comes next; another Z number has none.
    EXPECT_EQ(NextDailyNo(serialFolder, "ABC12345678", "0003"), 1);
    dir.write("ABC12345678/0003/ABC1234567824010100030003_e.txt", eLine("0003"));
    dir.write("ABC12345678/0003/ABC1234567824010200030007_e.txt", eLine("0007"));
    dir.write("ABC12345678/0003/ABC1234567824010200030009_e.txt", "");              // empty: not filed
    dir.write("ABC12345678/0003/.ABC1234567824010200030011_e.txt", eLine("0011"));  // hidden
    dir.write("ABC12345678/0003/XYZ1234567824010200030012_e.txt", eLine("0012"));   // another ESD
    dir.write("ABC12345678/0003/ABC1234567824010200030008_b.txt", eLine("0008"));
    EXPECT_EQ(NextDailyNo(serialFolder, "ABC12345678", "0003"), 8);
    EXPECT_EQ(NextDailyNo(serialFolder, "ABC12345678", "0004"), 1);

    test::TempDir other;
    other.write("S/0001/S2401010001_e.txt", "not an E line");
    // A file that is not an E line counts as daily number 1, so 2 comes next.
    EXPECT_EQ(NextDailyNo(other.folder() + "S", "S", "0001"), 2);  // unreadable counts as 1
}

TEST_F(ERuleFilesTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    // Parent references, wildcards, an empty serial and slashes in either name all throw
    // invalid_argument.
    for (const auto& [serial, zno] : {std::pair{"../ABC", "0001"}, {"ABC", "../../etc"}, {"ABC", ".."}, {"*", "0001"},
                                      {"ABC", "00?1"}, {"", "0001"}, {"A/B", "0001"}}) {
        EXPECT_THROW(NextDailyNo(dir.folder(), serial, zno), std::invalid_argument) << serial << " " << zno;
    }
}

TEST_F(ERuleFilesTest, FolderListings) {
    dir.write("ESD/0002/a_e.txt", "x");
    dir.write("ESD/0001/b_e.txt", "x");
    dir.write("ESD/0001/c_e.txt", "");
    dir.write("ESD/file.txt", "x");
    const std::string root = dir.folder();
    // Subfolders come sorted with a trailing slash, and the empty c_e.txt is left out of the
    // match. RelativeRecordFolder drops the root plus the ESD folder and the trailing slash, and
    // keeps an outside path whole without its slash.
    EXPECT_EQ(ListSubFolders(root + "ESD/"), (std::vector<std::string>{root + "ESD/0001/", root + "ESD/0002/"}));
    EXPECT_EQ(ListRecordFiles(root + "ESD/0001/", "*_e.txt"), (std::vector<std::string>{root + "ESD/0001/b_e.txt"}));
    EXPECT_EQ(RelativeRecordFolder(root + "ESD/0001/", root, "ESD"), "0001");
    EXPECT_EQ(RelativeRecordFolder(root + "ESD/PROBLEM/0001/", root, "ESD"), "PROBLEM/0001");
    EXPECT_EQ(RelativeRecordFolder("/elsewhere/0001/", root, "ESD"), "/elsewhere/0001");
}

TEST(ReadIntegerTest, WholeTextMustBeAnInteger) {
    // Leading zeros and one sign are fine; blanks, a second sign, 2147483648 (one past the 32-bit
    // maximum) or a decimal point give no value.
    EXPECT_EQ(ReadInteger("0007"), 7);
    EXPECT_EQ(ReadInteger("-5"), -5);
    EXPECT_EQ(ReadInteger("+5"), 5);
    for (const char* text : {"", "+", "+-5", "7a", " 7", "2147483648", "1.0"}) {
        EXPECT_FALSE(ReadInteger(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace seal
