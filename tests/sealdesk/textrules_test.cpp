/*
 * Checks how text-document rules are matched to an invoice file and how a matched invoice is split
 * into a filtered body, written to the A working file, and a short E line, written to the E
 * working file. Each split also returns a status code and a message and posts notices. The fixture
 * points the global message target at a NoticeSink and restores the previous target when it is
 * destroyed. Rules come either from TTextRuleCache::Assign with a table built in code, or from
 * Reload from a seeded database. Every split must leave the Temp folder empty. A last test pins
 * down exactly which of the 256 byte values the body filter removes.
 */
#include "sealdesk/road/textrules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/stationhome.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/road/textdocsplit.h"
#include "sealdesk/road/textsplit.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"

namespace seal::station {
namespace {

namespace fs = std::filesystem;
using seal::test::RecordingView;
using seal::test::TempDir;

// E data that passes the check: type 173, net A 10,00 with VAT 2,40, total 12,40.
const std::string kEData = "123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR";
// Its short line: the fields the ESD fills empty, points for commas, "0" for a currency without "/".
const std::string kELine = "123456789;987654321;;;;;;;173;A;1;10.00;0;0;0;0;2.40;0;0;0;12.40;0";
// Body text shared by most cases. It contains "INVOICE", which is the include key used by the
// rules below.
const std::string kBody = "INVOICE 1\r\nItem 10,00\r\n";

// The last field is left at 0 in both helpers.
TTextRuleItem Include(std::string key) { return {kRuleKindInclude, "INCLUDE", std::move(key), 0}; }
TTextRuleItem Exclude(std::string key) { return {kRuleKindExclude, "EXCLUDE", std::move(key), 0}; }

// A split-string rule: the invoice is cut at the signal text eStr and read as CP1253. The optional
// keys must hold for the rule to match.
TTextRule SignalRule(std::string name, std::string signal, std::vector<TTextRuleItem> keys = {}) {
    TTextRule rule;
    rule.DocType = std::move(name);
    rule.eType = kETypeSplitString;
    rule.eStr = std::move(signal);
    rule.cpSrc = "CP1253";
    rule.items = std::move(keys);
    return rule;
}

// With FlageHex set, eStr is read as hex digits, so "1E" matches the single byte 0x1E. An odd
// length or a non-hex digit makes the split fail with "split String error".
TTextRule HexRule(std::string name, std::string hexSignal) {
    TTextRule rule = SignalRule(std::move(name), std::move(hexSignal));
    rule.FlageHex = 1;
    return rule;
}

// A user-defined rule: the E data lies between the begin and end delimiters, fields are separated
// by ';', and the position selects first-to-last or last-to-first search.
TTextRule DelimiterRule(std::string name, std::string begin, std::string end, int position) {
    TTextRule rule = SignalRule(std::move(name), {});
    rule.eType = kETypeUserDefine;
    rule.eFlagStd = std::move(begin);
    rule.eFlagEtd = std::move(end);
    rule.eFlagSep = ";";
    rule.eFlagPos = position;
    return rule;
}

// Both delimiters are empty. Per the cases, the first line holding 17 ';' items is then taken as
// the E data.
TTextRule SeparatedLineRule(std::string name) { return DelimiterRule(std::move(name), {}, {}, kEFlagPosFirst); }

TTextRule Cp737Rule(std::string name, std::vector<TTextRuleItem> keys) {
    TTextRule rule = SignalRule(std::move(name), "#E#", std::move(keys));
    rule.cpSrc = "CP737";
    return rule;
}

// Collects the balloons and log lines the split posts, as "balloon:" or "log:" + text.
class NoticeSink final : public MessageSink {
public:
    // Balloons are kept whole. A log line is kept only if it contains "]: ", and everything up to
    // and including that marker is cut. For example, "...]: e file split String error" becomes
    // "log:e file split String error". Every other message id is ignored.
    void post(MessageId msg, std::string_view text) override {
        // The mutex guards notices_ between post() and notices(), which may run on different
        // threads.
        std::lock_guard lock(mutex_);
        if (msg == kMsgBalloon) {
            notices_.push_back("balloon:" + std::string(text));
        } else if (const auto stamp = text.find("]: "); msg == kMsgLogLine && stamp != std::string_view::npos) {
            notices_.push_back("log:" + std::string(text.substr(stamp + 3)));
        }
    }
    // Returns a copy made under the lock, so the caller never reads the vector while post() is
    // appending to it.
    std::vector<std::string> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> notices_;
};

// A Request and a Temp folder, the notices the split shows, and a cache.
class TextRulesTest : public ::testing::Test {
protected:
    // Member initializers, including previousTarget, run before this body, so the prior target is
    // captured before the sink replaces it. Temp must exist before any split writes its converted
    // copy there.
    TextRulesTest() {
        fs::create_directories(tempFolder);
        SetMessageTarget(sink);
    }
    ~TextRulesTest() override { SetMessageTarget(previousTarget); }

    TSplitResult split(const std::string& invoice, const TTextRule& rule) {
        // The default exception list is split into a code list for every call, so each split sees
        // the same environment.
        const auto exceptions = SplitCodeList(kDefaultCustTinExceptions);
        return SplitTextDocument(invoice, aFile, eFile, rule, TSplitEnvironment{tempFolder, exceptions, view});
    }

    // Every notice shown so far: balloons, log lines and "info:" + the message display's texts.
    std::vector<std::string> notices() const {
        // The sink's notices come first and the view's infos follow, so the order is not the order
        // in which they were posted.
        auto shown = sink->notices();
        for (const auto& info : view.infos()) {
            shown.push_back("info:" + info);
        }
        return shown;
    }

    // Returns nullopt for a file that is absent, which keeps "not written" distinct from "written
    // empty".
    static std::optional<std::string> fileText(const std::string& path) {
        if (!fs::exists(path)) {
            return std::nullopt;
        }
        return TempDir::read(path);
    }

    TempDir dir;
    std::string tempFolder = dir.folder() + "Temp/";
    std::string aFile = dir.folder() + "work_a.txt";
    std::string eFile = dir.folder() + "work_e.txt";
    RecordingView view;
    // Starts empty, so FindTextRule fails until Assign or Reload fills it.
    TTextRuleCache cache;
    std::shared_ptr<NoticeSink> sink = std::make_shared<NoticeSink>();
    std::shared_ptr<MessageSink> previousTarget = MessageTarget();
};

struct SplitCase {
    const char* what;
    std::string invoice;
    std::vector<TTextRule> rules;
    // Compared only as DocType, so two rules with the same name could not be told apart.
    std::string matched;               // DocType of the rule found; empty when none matches
    bool ok;                           // the split wrote the E working file
    std::optional<std::string> aFile;  // A working file; nothing when none is written
    std::string eLine;                 // E working file; empty when none is written
    // The three-group status code, such as "000 000 007". It is empty only in a row that matches
    // no rule, where the split never runs.
    std::string code;
    std::vector<std::string> notices;
};

TEST_F(TextRulesTest, InvoicesAreMatchedToTheirRuleAndSplitIntoBodyAndEData) {
    const std::string noSignal = "balloon:Not have the e file signal";
    // With 1020 filler bytes, the key straddles byte 1024 and must still be found.
    const std::string blockEdge(1020, 'x');  // "INVOICE" then spans bytes 1020-1026, across the first block
    const std::vector<SplitCase> cases = {
        {"two rules match: the earlier in the table wins",
         kBody + "#E#" + kEData,
         {SignalRule("first", "#E#", {Include("INVOICE")}), SignalRule("second", "@@")},
         "first", true, kBody, kELine, "000 000 000", {}},
        {"include and exclude keys both present: the rule rejects the text",
         kBody + "COPY\r\n@@" + kEData,
         {SignalRule("original", "#E#", {Include("INVOICE"), Exclude("COPY")}), SignalRule("copy", "@@")},
         "copy", true, kBody + "COPY\r\n", kELine, "000 000 000", {}},
        {"include key present, exclude key absent: the rule takes the text",
         kBody + "#E#" + kEData,
         {SignalRule("original", "#E#", {Include("INVOICE"), Exclude("COPY")}), SignalRule("copy", "@@")},
         "original", true, kBody, kELine, "000 000 000", {}},
        {"a key of neither kind must occur and must not: the rule never matches",
         kBody + "#E#" + kEData,
         {SignalRule("odd", "#E#", {TTextRuleItem{0, "", "INVOICE", 0}}), SignalRule("other", "#E#")},
         "other", true, kBody, kELine, "000 000 000", {}},
        {"no rule has the include key", kBody + "#E#" + kEData, {SignalRule("receipt", "#E#", {Include("RECEIPT")})},
         "", false, std::nullopt, "", "", {}},
        {"a key across the converter's first block boundary is found",
         blockEdge + "INVOICE#E#" + kEData,
         {SignalRule("long", "#E#", {Include("INVOICE")})},
         "long", true, blockEdge + "INVOICE", kELine, "000 000 000", {}},
        {"hexadecimal signal 1E is the byte 0x1E", kBody + "\x1E" + kEData, {HexRule("hex", "1E")}, "hex", true, kBody,
         kELine, "000 000 000", {}},
        {"hexadecimal signal of odd length: split string error, nothing written",
         kBody + "\x1E" + kEData,
         {HexRule("hex", "1E1")},
         "hex", false, std::nullopt, "", "000 000 000", {"log:e file split String error"}},
        {"hexadecimal signal with a digit that is not hexadecimal: split string error",
         kBody + "\x1E" + kEData,
         {HexRule("hex", "1G")},
         "hex", false, std::nullopt, "", "000 000 000", {"log:e file split String error"}},
        {"signal twice: the last splits, the first stays in the body",
         "A#E#B\r\n#E#" + kEData,
         {SignalRule("twice", "#E#")},
         "twice", true, "A#E#B\r\n", kELine, "000 000 000", {}},
        {"no signal: the whole text, filtered, is the body; 007",
         "INVOICE\x01 without E data\r\n",
         {SignalRule("plain", "#E#")},
         "plain", false, "INVOICE without E data\r\n", "", "000 000 007", {noSignal}},
        {"signal at the very first byte: 007", "#E#" + kEData, {SignalRule("top", "#E#")}, "top", false,
         "#E#" + kEData, "", "000 000 007", {noSignal}},
        {"an empty invoice: 007 and no body", "", {SignalRule("empty", "#E#")}, "empty", false, std::nullopt, "",
         "000 000 007", {noSignal}},
        {"E data of 16 items: 006",
         kBody + "#E#1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16",
         {SignalRule("short", "#E#")},
         "short", false, kBody, "", "000 000 006", {"balloon:The e file not include all the parts"}},
        {"items beyond the 17th are ignored", kBody + "#E#" + kEData + ";extra;more", {SignalRule("long", "#E#")},
         "long", true, kBody, kELine, "000 000 000", {}},
        {"E data that fails the check: its code and message",
         kBody + "#E#123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,41;EUR",
         {SignalRule("total", "#E#")},
         "total", false, kBody, "", "000 000 004", {"balloon:e File Total error"}},
        {"a body of removed control bytes only leaves no A working file",
         "\x01\x02\x1B\x7F\xA0\xAD#E#" + kEData,
         {SignalRule("control", "#E#")},
         "control", true, std::nullopt, kELine, "000 000 000", {}},
        {"separated line: the first line of 17 items is the E data, a line of 16 stays in the body",
         "Head\r\n1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16\r\n" + kEData + "\r\nTail\n",
         {SeparatedLineRule("lines")},
         "lines", true, "Head\r\n1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16\r\nTail\n", kELine, "000 000 000", {}},
        {"separated line: a body line of 17 fields comes first and is taken as the E data",
         "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17\r\n" + kEData + "\r\n",
         {SeparatedLineRule("lines")},
         "lines", false, kEData + "\r\n", "", "000 000 004", {"balloon:e File Total error"}},
        {"separated line: no line of 17 items is 007", kBody, {SeparatedLineRule("lines")}, "lines", false, kBody, "",
         "000 000 007", {noSignal}},
        {"delimiters from first: the first end and the last begin before it",
         "Head <E>junk<E>" + kEData + "</E> Tail <E>x</E>",
         {DelimiterRule("first", "<E>", "</E>", kEFlagPosFirst)},
         "first", true, "Head <E>junk Tail <E>x</E>", kELine, "000 000 000", {}},
        {"delimiters from first without a begin delimiter: the E data starts the text",
         kEData + "</E>Body",
         {DelimiterRule("first", "<E>", "</E>", kEFlagPosFirst)},
         "first", true, "Body", kELine, "000 000 000", {}},
        {"delimiters whose end delimiter ends the text", "Body <E>" + kEData + "</E>",
         {DelimiterRule("first", "<E>", "</E>", kEFlagPosFirst)}, "first", true, "Body ", kELine, "000 000 000", {}},
        {"delimiters from first with the begin delimiter at the first byte: 007",
         "<E>" + kEData + "</E>Body",
         {DelimiterRule("first", "<E>", "</E>", kEFlagPosFirst)},
         "first", false, "<E>" + kEData + "</E>Body", "", "000 000 007", {noSignal}},
        {"delimiters from last: the last begin and the end nearest after it",
         "Head <E>junk</E> mid <E>" + kEData + "</E> Tail</E>",
         {DelimiterRule("last", "<E>", "</E>", kEFlagPosLast)},
         "last", true, "Head <E>junk</E> mid  Tail</E>", kELine, "000 000 000", {}},
        {"delimiters from last with no end after the last begin: 007",
         "Body <E>" + kEData + "</E> <E>",
         {DelimiterRule("last", "<E>", "</E>", kEFlagPosLast)},
         "last", false, "Body <E>" + kEData + "</E> <E>", "", "000 000 007", {noSignal}},
        {"only the begin delimiter set: the split fails without a code",
         "Body <E>" + kEData,
         {DelimiterRule("half", "<E>", "", kEFlagPosFirst)},
         "half", false, std::nullopt, "", "000 000 000", {}},
        {"a CP737 invoice matches a CP1253 key only under its CP737 rule and is split as CP1253",
         "\x80\x81\r\n#E#" + kEData,
         {SignalRule("greek", "#E#", {Include("\xC1\xC2")}), Cp737Rule("dos", {Include("\xC1\xC2")})},
         "dos", true, "\xC1\xC2\r\n", kELine, "000 000 000", {}},
    };

    // Both working files and the sink are reset per case, so a file or notice left by an earlier
    // row cannot satisfy a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(aFile);
        fs::remove(eFile);
        sink = std::make_shared<NoticeSink>();
        SetMessageTarget(sink);
        const std::string invoice = dir.write("Request/Invoice0001.txt", c.invoice).string();
        // Rules keep table order, and matching takes the first rule whose signal and keys all fit.
        cache.Assign(TTextRules{c.rules, {}});

        TTextRule rule;
        const bool matched = cache.FindTextRule(invoice, rule);
        EXPECT_EQ(matched ? rule.DocType : "", c.matched);
        // A row with no match stops here; its file and notice fields are never compared.
        if (!matched) {
            continue;
        }
        const TSplitResult result = split(invoice, rule);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(fileText(aFile), c.aFile);
        // A missing E file compares as empty, matching the "" used for the no-file rows.
        EXPECT_EQ(fileText(eFile).value_or(""), c.eLine);
        EXPECT_EQ(sink->notices(), c.notices);
        EXPECT_TRUE(fs::is_empty(tempFolder)) << "the converted copy is removed";
    }
    // Across all rows no text reaches the message display; the split uses it only when the E
    // working file cannot be written, as the next test shows.
    EXPECT_TRUE(view.infos().empty());
}

// A missing file matches nothing and leaves the caller's rule untouched, so DocType keeps
// "unchanged".
TEST_F(TextRulesTest, AMissingInvoiceMatchesNoRule) {
    cache.Assign(TTextRules{{SignalRule("any", "#E#")}, {}});
    TTextRule rule;
    rule.DocType = "unchanged";
    EXPECT_FALSE(cache.FindTextRule(dir.folder() + "Request/Invoice0404.txt", rule));
    EXPECT_EQ(rule.DocType, "unchanged");
}

TEST_F(TextRulesTest, AnEWorkingFileThatCannotBeWrittenIsShownWithTheMessageDisplay) {
    const std::string invoice = dir.write("Request/Invoice0001.txt", kBody + "#E#" + kEData).string();
    // The "missing" folder is never created, so writing the E working file fails.
    eFile = dir.folder() + "missing/work_e.txt";

    const TSplitResult result = split(invoice, SignalRule("any", "#E#"));

    // The failure keeps code "000 000 000", and its message goes to the message display rather
    // than to a balloon.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, "000 000 000");
    EXPECT_EQ(result.message, "Invalid invoice.txt or DocType settings error");
    EXPECT_EQ(view.infos(), std::vector<std::string>{"Invalid invoice.txt or DocType settings error"});
}

TEST_F(TextRulesTest, AFailedSplitNamesItsMessageAndAGoodOneHandsBackTheCheckedRecord) {
    const std::string invoice = dir.write("Request/Invoice0001.txt", kBody + "#E#" + kEData).string();

    const TSplitResult good = split(invoice, SignalRule("any", "#E#"));
    ASSERT_TRUE(good.ok);
    EXPECT_TRUE(good.message.empty());
    // The record handed back is the checked one; its short line is the same line that was written
    // to the E file.
    EXPECT_EQ(ShortELine(good.record), kELine);

    // "@@" does not occur in the invoice, so the message is the missing-signal text without the
    // "balloon:" prefix.
    const TSplitResult bad = split(invoice, SignalRule("any", "@@"));
    EXPECT_EQ(bad.message, "Not have the e file signal");
}

TEST_F(TextRulesTest, TheCacheServesTheRulesLoadedLastFromTheDatabase) {
    const std::string home = dir.folder() + "home/";
    SeedHome(home, InstalledDataFolder());
    TDataMod data(home);
    // Each call adds one TxtDocType row and one INCLUDE item that points at it through the
    // returned dtid. Both rules therefore match the same invoice, and the one inserted first wins.
    const auto addRule = [&data](const std::string& name, const std::string& key) {
        const auto dtid = data.InsertRuleRow(
            "TxtDocType", {{"DocType", name}, {"eTypeCap", "Split string"}, {"eStr", "#E#"}, {"cpSrc", "CP1253"}});
        data.InsertRuleRow("TxtDocTypeItem", {{"dtid", std::to_string(dtid)}, {"RuleKind", "INCLUDE"}, {"KeyText", key}});
        return dtid;
    };
    const auto first = addRule("first", "INVOICE");
    addRule("second", "INVOICE");
    const std::string invoice = dir.write("Request/Invoice0001.txt", kBody + "#E#" + kEData).string();
    TTextRule rule;

    EXPECT_FALSE(cache.FindTextRule(invoice, rule)) << "nothing before the first load";
    cache.Reload(data);
    ASSERT_TRUE(cache.FindTextRule(invoice, rule));
    EXPECT_EQ(rule.DocType, "first");
    EXPECT_EQ(rule.eType, kETypeSplitString);

    // Deleting the first rule from the database does not change what the cache serves. Only the
    // next Reload drops it, after which "second" is matched.
    data.DeleteRuleRow("TxtDocType", first, 0);
    ASSERT_TRUE(cache.FindTextRule(invoice, rule));
    EXPECT_EQ(rule.DocType, "first") << "the cache keeps its rules until reloaded";
    cache.Reload(data);
    ASSERT_TRUE(cache.FindTextRule(invoice, rule));
    EXPECT_EQ(rule.DocType, "second");
}

TEST(DocumentBodyFilterTest, RemovesExactlyTheBytesTheEsdMustNotReceive) {
    // The set of bytes the filter is expected to remove. Bytes 0, 9, 10, 12 and 13, for example,
    // are kept.
    const auto removed = [](int byte) {
        return (byte >= 1 && byte <= 8) || byte == 11 || (byte >= 14 && byte <= 31) || byte == 127 ||
               (byte >= 129 && byte <= 160) || byte == 173 || byte == 255;
    };
    std::string every;
    std::string kept;
    // The input is every byte value in ascending order, and the expected output is the kept bytes
    // in that same order. One comparison therefore checks both sets and that the kept bytes stay
    // in order.
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
        if (!removed(byte)) {
            kept += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(FilterDocumentBody(every), kept);
}

}  // namespace
}  // namespace seal::station
