/*
 * Tests TDataMod's rule rows against the live database of a seeded station home. InsertRuleRow,
 * UpdateRuleRow and DeleteRuleRow write the PDF tables (DocType, DocTypeItem) and the text tables
 * (TxtDocType, TxtDocTypeItem, TxtDocCopy, TxtDocCopyItem). LoadPdfRules and LoadTextRules read
 * them back into rule structs. Each test checks either the raw rows from TableRows, which are
 * '|'-joined with <null> for NULL fields, or the loaded structs. Together they show how inserts
 * fill table defaults, clamp and translate values, number items within their parent rule, and
 * refuse unknown table or column names.
 */
#include "sealdesk/core/signrules.h"

#include <gtest/gtest.h>

#include "common/locale.h"
#include "sealdesk/core/dm.h"
#include "tests/sealdesk/stationdata.h"

namespace seal::station {
namespace {

using test::TableRows;

// Each test gets a fresh home. live() names its database file, which TableRows and ExecSql read
// and change directly, next to data_.
class RuleRowTest : public ::testing::Test {
protected:
    std::string live() const { return station_.livePath(); }

    test::StationHome station_;
    // Declared after station_ so that it is built from a home that already exists.
    TDataMod data_{station_.home()};
};

TEST_F(RuleRowTest, NewRowsGetTheirTablesDefaults) {
    // An insert returns the new row's dtid, counted per table: DocType gives 1 then 2, while
    // TxtDocType and TxtDocCopy each start again at 1.
    EXPECT_EQ(data_.InsertRuleRow("DocType", {{"DocType", "invoice"}}), 1);
    // A dtid passed in the values is not used: 77 is given, yet the row gets 2.
    EXPECT_EQ(data_.InsertRuleRow("DocType", {{"DocType", "receipt"}, {"flgSaveCopy", "1"}, {"dtid", "77"}}), 2);
    EXPECT_EQ(data_.InsertRuleRow("TxtDocType", {{"DocType", "ticket"}}), 1);
    EXPECT_EQ(data_.InsertRuleRow("TxtDocCopy", {{"docType", "ticket"}}), 1);

    const auto docTypes = TableRows(live(), "DocType");
    ASSERT_EQ(docTypes.size(), 2u);
    // dtid, DocType, PrinterName, SignPosition, SignSplit, flgSaveCopy, SaveCopyNum, flgAddOriginalMark, ...
    EXPECT_TRUE(docTypes[0].starts_with("1|invoice|<null>|<null>|0|0|<null>|0|<null>|0|")) << docTypes[0];
    // The given flgSaveCopy of 1 is stored in its column; the columns before it keep the same
    // defaults as the first row.
    EXPECT_TRUE(docTypes[1].starts_with("2|receipt|<null>|<null>|0|1|")) << docTypes[1];

    // A text rule inserted with only its DocType loads with the defaults below: raw printing, one
    // line before and one after, font size 9, image size 1.0 and the paper cut command.
    const auto text = data_.LoadTextRules();
    ASSERT_EQ(text.documents.size(), 1u);
    const auto& rule = text.documents[0];
    EXPECT_FALSE(rule.flgOwnerData);
    EXPECT_FALSE(rule.flg2DBarcode);
    EXPECT_TRUE(rule.flgRaw);
    EXPECT_EQ(rule.beforeLines, 1);
    EXPECT_EQ(rule.afterLines, 1);
    EXPECT_EQ(rule.printFontSize, 9);
    EXPECT_EQ(rule.imgSize, 1.0);
    EXPECT_EQ(rule.cutPaperCmd, "1D5601");
    // TxtDocType's last column defaults to the text "Last Page".
    EXPECT_TRUE(TableRows(live(), "TxtDocType")[0].ends_with("|Last Page"));
    ASSERT_EQ(text.copies.size(), 1u);
    EXPECT_FALSE(text.copies[0].flgCopy);
}

TEST_F(RuleRowTest, ItemsAreNumberedWithinTheirRuleAndNeedOne) {
    for (const char* items : {"DocTypeItem", "TxtDocTypeItem", "TxtDocCopyItem"}) {
        SCOPED_TRACE(items);
        // An item needs a parent rule that exists. dtid 1 given before any rule, or no dtid at
        // all, both return 0 and store nothing, in each of the three item tables.
        EXPECT_EQ(data_.InsertRuleRow(items, {{"dtid", "1"}}), 0);
        EXPECT_EQ(data_.InsertRuleRow(items, {}), 0);
        EXPECT_TRUE(TableRows(live(), items).empty());
    }
    data_.InsertRuleRow("TxtDocType", {{"DocType", "a"}});
    data_.InsertRuleRow("TxtDocType", {{"DocType", "b"}});
    // Items are numbered within their dtid, ignoring any itemid passed. dtid 1 gets 1 then 2
    // although 40 was given, and dtid 2 starts again at 1. The column name "DTID" is matched
    // regardless of case.
    EXPECT_EQ(data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"KeyText", "x"}}), 1);
    EXPECT_EQ(data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"itemid", "40"}}), 2);
    EXPECT_EQ(data_.InsertRuleRow("TxtDocTypeItem", {{"DTID", "2"}}), 1);
    // Each row reads dtid, then item number, then the defaults. KeyText "x" shows only in the
    // first item, the one that was given it.
    EXPECT_EQ(TableRows(live(), "TxtDocTypeItem"),
              (std::vector<std::string>{"1|1|1|<null>|x|<null>", "1|2|1|<null>|<null>|<null>",
                                        "2|1|1|<null>|<null>|<null>"}));

    data_.InsertRuleRow("DocType", {{"DocType", "pdf"}});
    // A DocTypeItem gets "Document Key" in its last field by default.
    EXPECT_EQ(data_.InsertRuleRow("DocTypeItem", {{"dtid", "1"}}), 1);
    EXPECT_EQ(TableRows(live(), "DocTypeItem"),
              std::vector<std::string>{"1|1|<null>|<null>|<null>|<null>|1|Document Key"});
    data_.InsertRuleRow("TxtDocCopy", {{"docType", "a"}});
    // The given desc "copy" is stored in the third field; the other fields keep their defaults.
    EXPECT_EQ(data_.InsertRuleRow("TxtDocCopyItem", {{"dtid", "1"}, {"desc", "copy"}}), 1);
    EXPECT_EQ(TableRows(live(), "TxtDocCopyItem"), std::vector<std::string>{"1|1|copy|<null>|1"});
}

TEST_F(RuleRowTest, ChecksBeforeARowIsStored) {
    // The values inserted, followed by the loaded fields those values must produce.
    struct Case {
        TRowValues values;
        int beforeLines, afterLines;
        double imgSize;
        int eType, eFlagPos;
    };
    // Negative beforeLines and afterLines become 0. An imgSize of 0.5 falls back to 1.0, while 2.5
    // is kept. The captions decide eType (Split string 1, User define 2, even over an explicit
    // eType of 9) and eFlagPos (First 1, Last 2). An unknown or empty caption gives 0.
    const Case cases[] = {
        {{{"beforeLines", "-3"}, {"afterLines", "2"}}, 0, 2, 1.0, 0, 0},
        {{{"afterLines", "-1"}, {"imgSize", "0.5"}}, 1, 0, 1.0, 0, 0},
        {{{"imgSize", "2.5"}, {"eTypeCap", "Split string"}, {"eFlagPosCap", "Search From Last"}}, 1, 1, 2.5, 1, 2},
        {{{"eTypeCap", "User define"}, {"eType", "9"}, {"eFlagPosCap", "Search From First"}}, 1, 1, 1.0, 2, 1},
        {{{"eTypeCap", "something else"}, {"eFlagPosCap", ""}}, 1, 1, 1.0, 0, 0},
    };
    for (const auto& c : cases) {
        // Emptying the table on each round keeps the new row at dtid 1, which is what
        // documents.at(0) reads.
        test::ExecSql(live(), "delete from TxtDocType");
        ASSERT_EQ(data_.InsertRuleRow("TxtDocType", c.values), 1);
        const auto rule = data_.LoadTextRules().documents.at(0);
        SCOPED_TRACE(TableRows(live(), "TxtDocType")[0]);
        EXPECT_EQ(rule.beforeLines, c.beforeLines);
        EXPECT_EQ(rule.afterLines, c.afterLines);
        EXPECT_EQ(rule.imgSize, c.imgSize);
        EXPECT_EQ(rule.eType, c.eType);
        EXPECT_EQ(rule.eFlagPos, c.eFlagPos);
    }

    // RuleKind captions set RuleKindId: EXCLUDE and INCLUDE map to their constants, the caption
    // wins over an explicit RuleKindId of 5, and an unknown caption gives 0.
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "EXCLUDE"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "INCLUDE"}, {"RuleKindId", "5"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "maybe"}});
    const auto items = data_.LoadTextRules().documents.at(0).items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].RuleKindId, kRuleKindExclude);
    EXPECT_EQ(items[1].RuleKindId, kRuleKindInclude);
    EXPECT_EQ(items[2].RuleKindId, 0);
}

TEST_F(RuleRowTest, UpdatesAreCheckedAndDeletesTakeTheItems) {
    data_.InsertRuleRow("TxtDocType", {{"DocType", "a"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}});
    // An update passes through the same checks as an insert: -5 is stored as 0, and the caption
    // sets eType.
    EXPECT_TRUE(data_.UpdateRuleRow("TxtDocType", 1, 0, {{"beforeLines", "-5"}, {"eTypeCap", "User define"}}));
    // There is no TxtDocType with dtid 9, so the update reports false.
    EXPECT_FALSE(data_.UpdateRuleRow("TxtDocType", 9, 0, {{"DocType", "x"}}));
    // Item rows are addressed by dtid and item number; (1, 2) is the second item of rule 1.
    EXPECT_TRUE(data_.UpdateRuleRow("TxtDocTypeItem", 1, 2, {{"RuleKind", "EXCLUDE"}}));
    const auto rule = data_.LoadTextRules().documents.at(0);
    EXPECT_EQ(rule.beforeLines, 0);
    EXPECT_EQ(rule.eType, kETypeUserDefine);
    // The first item was never updated and keeps the default kind, Include.
    EXPECT_EQ(rule.items.at(0).RuleKindId, kRuleKindInclude);
    EXPECT_EQ(rule.items.at(1).RuleKindId, kRuleKindExclude);

    data_.DeleteRuleRow("TxtDocTypeItem", 1, 1);
    EXPECT_EQ(TableRows(live(), "TxtDocTypeItem").size(), 1u);
    // Deleting a rule also deletes its items, as the emptied item table shows.
    data_.DeleteRuleRow("TxtDocType", 1, 0);
    EXPECT_TRUE(TableRows(live(), "TxtDocType").empty());
    EXPECT_TRUE(TableRows(live(), "TxtDocTypeItem").empty());
}

TEST_F(RuleRowTest, TextRuleCaptionsFollowTheCurrentLanguageBothWays) {
    data_.InsertRuleRow("TxtDocType", {{"eTypeCap", "Split string"}, {"eFlagPosCap", "Search From Last"}});
    data_.InsertRuleRow("TxtDocType", {{"eTypeCap", "unknown"}, {"eFlagPosCap", "Search From First"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "EXCLUDE"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "INCLUDE"}});
    // Language texts for the codes. RecaptionTextRules rewrites each stored caption from its code
    // in the current language.
    Language().setText("seTypeSplitString", "Split-GR");
    Language().setText("seTypeUserDefine", "User-GR");
    Language().setText("seFlagPosFirst", "First-GR");
    Language().setText("seFlagPosLast", "Last-GR");
    Language().setText("sSignRuleInclude", "Include-GR");
    Language().setText("sSignRuleExclude", "Exclude-GR");

    data_.RecaptionTextRules();
    auto rules = data_.LoadTextRules().documents;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].eTypeCap, "Split-GR");
    EXPECT_EQ(rules[0].eFlagPosCap, "Last-GR");
    EXPECT_EQ(rules[0].items.at(0).RuleKind, "Exclude-GR");
    EXPECT_EQ(rules[0].items.at(1).RuleKind, "Include-GR");
    EXPECT_EQ(rules[1].eTypeCap, "") << "a code without a caption shows none";
    EXPECT_EQ(rules[1].eFlagPosCap, "First-GR");

    // A caption of the current language is stored with its code, as the English one is.
    EXPECT_TRUE(data_.UpdateRuleRow("TxtDocType", 2, 0, {{"eTypeCap", "User-GR"}, {"eFlagPosCap", "Last-GR"}}));
    // A caption in the current language maps back to its code just as the English one does:
    // Exclude-GR gives the exclude kind.
    EXPECT_TRUE(data_.UpdateRuleRow("TxtDocTypeItem", 1, 2, {{"RuleKind", "Exclude-GR"}}));
    rules = data_.LoadTextRules().documents;
    EXPECT_EQ(rules[1].eType, kETypeUserDefine);
    EXPECT_EQ(rules[1].eFlagPos, kEFlagPosLast);
    EXPECT_EQ(rules[0].items.at(1).RuleKindId, kRuleKindExclude);
    // Language texts are process-wide, so they are reset to keep them from reaching the other
    // tests.
    Language().resetTexts();
}

TEST_F(RuleRowTest, NamesOutsideTheRuleTablesAreRefused) {
    // EsdSet is not a rule table, so the insert throws.
    EXPECT_THROW(data_.InsertRuleRow("EsdSet", {{"EsdNo", "x"}}), std::invalid_argument);
    // A column name that is not one of the table's columns throws as well, and nothing is stored,
    // as the empty DocType table shows afterwards.
    EXPECT_THROW(data_.InsertRuleRow("DocType", {{"DocType\") values('x'); --", "x"}}), std::invalid_argument);
    EXPECT_THROW(data_.UpdateRuleRow("Nothing", 1, 0, {}), std::invalid_argument);
    EXPECT_TRUE(TableRows(live(), "DocType").empty());
}

TEST_F(RuleRowTest, PdfRulesLoadWithTheirPositionsAndItems) {
    // SignPosition "10.5/20" fills SignX and SignY, and "All Pages" selects TSignPage::All.
    data_.InsertRuleRow("DocType", {{"DocType", "invoice"},
                                    {"PrinterName", "lp0"},
                                    {"SignPosition", "10.5/20"},
                                    {"SaveCopyNum", "2"},
                                    {"SignPageSelection", "All Pages"},
                                    {"SignFontSize", "8"},
                                    {"PageRotate", "90"}});
    // A three-part SignPosition is not read and loads as (0, 0). An unknown page selection falls
    // back to First.
    data_.InsertRuleRow("DocType", {{"SignPosition", "1/2/3"}, {"SignPageSelection", "Middle Page"}});
    // A four-part KeyPos fills a TRulePosition, while the three-part KeyDataPos is left empty.
    data_.InsertRuleRow("DocTypeItem", {{"dtid", "1"}, {"KeyPos", "1/2/3/4"}, {"KeyText", "INVOICE"},
                                        {"KeyDataPos", "5/6/7"}, {"KeyDataText", "12.50"}, {"PageNum", "2"}});
    data_.InsertRuleRow("DocTypeItem", {{"dtid", "1"}, {"KeyText", "second"}});

    const auto rules = data_.LoadPdfRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].DocType, "invoice");
    EXPECT_EQ(rules[0].PrinterName, "lp0");
    EXPECT_EQ(rules[0].SignX, 10.5);
    EXPECT_EQ(rules[0].SignY, 20.0);
    EXPECT_EQ(rules[0].SaveCopyNum, 2);
    EXPECT_EQ(rules[0].signPage, TSignPage::All);
    EXPECT_EQ(rules[0].SignFontSize, "8");
    EXPECT_EQ(rules[0].PageRotate, "90");
    ASSERT_EQ(rules[0].items.size(), 2u);
    EXPECT_EQ(rules[0].items[0].KeyPos, (TRulePosition{1, 2, 3, 4}));
    EXPECT_EQ(rules[0].items[0].KeyDataPos, (TRulePosition{}));
    EXPECT_EQ(rules[0].items[0].PageNum, 2);
    EXPECT_EQ(rules[0].items[0].KeyType, "Document Key");
    EXPECT_EQ(rules[0].items[0].KeyDataText, "12.50");
    // Items load in item-number order, 1 then 2.
    EXPECT_EQ(rules[0].items[0].itemid, 1);
    EXPECT_EQ(rules[0].items[1].KeyText, "second");
    EXPECT_EQ(rules[0].items[1].itemid, 2);
    EXPECT_EQ(rules[1].SignX, 0.0);
    EXPECT_EQ(rules[1].SignY, 0.0);
    EXPECT_EQ(rules[1].signPage, TSignPage::First);
    EXPECT_TRUE(rules[1].items.empty());
}

TEST_F(RuleRowTest, TextRulesLoadWithTheirItemsAndCopies) {
    // printFontSize 0 loads as the default 9. codePage is not given here, yet it loads as CP1253.
    data_.InsertRuleRow("TxtDocType", {{"DocType", "ticket"}, {"EsdNo", "ABC12345678"}, {"ownerData3", "three"},
                                       {"printFontSize", "0"}, {"cpSrc", "CP737"}});
    data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "INCLUDE"}, {"KeyText", "TOTAL"},
                                           {"lineNo", "4"}});
    data_.InsertRuleRow("TxtDocCopy", {{"docType", "ticket"}, {"recType", "173"}, {"flgCopy", "1"},
                                       {"copyNum", "2"}});
    data_.InsertRuleRow("TxtDocCopyItem", {{"dtid", "1"}, {"desc", "kitchen"}, {"printerName", "lp1"},
                                           {"flgRaw", "0"}});

    const auto rules = data_.LoadTextRules();
    ASSERT_EQ(rules.documents.size(), 1u);
    const auto& rule = rules.documents[0];
    EXPECT_EQ(rule.EsdNo, "ABC12345678");
    // ownerData3 lands at index 2: the column numbers count from 1, the array from 0.
    EXPECT_EQ(rule.ownerData[2], "three");
    EXPECT_EQ(rule.printFontSize, 9);
    EXPECT_EQ(rule.cpSrc, "CP737");
    EXPECT_EQ(rule.codePage, "CP1253");
    ASSERT_EQ(rule.items.size(), 1u);
    EXPECT_EQ(rule.items[0].KeyText, "TOTAL");
    EXPECT_EQ(rule.items[0].lineNo, 4);
    ASSERT_EQ(rules.copies.size(), 1u);
    EXPECT_EQ(rules.copies[0].recType, "173");
    EXPECT_TRUE(rules.copies[0].flgCopy);
    EXPECT_EQ(rules.copies[0].copyNum, 2);
    ASSERT_EQ(rules.copies[0].items.size(), 1u);
    EXPECT_EQ(rules.copies[0].items[0].desc, "kitchen");
    EXPECT_FALSE(rules.copies[0].items[0].flgRaw);
}

}  // namespace
}  // namespace seal::station
