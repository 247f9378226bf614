/*
 * Reads the sign-rule tables into plain rule values: PDF rules from DocType with their DocTypeItem
 * rows, and text rules from TxtDocType and TxtDocCopy with their item tables. Each read first
 * collects all master rows in rowid order, then runs one item query per master, bound by its dtid.
 * Per-row converters turn columns into fields: slash-separated positions into fixed arrays, the
 * page selection text into a page enum, and small integers into flags with per-column defaults. A
 * malformed position does not fail the read: it reads as zeros.
 */
#include "sealdesk/core/ruleload.h"

#include <SQLiteCpp/Statement.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "sealdesk/core/dbaccess.h"

namespace seal::station {
namespace {

// The numbers of a "a/b/..." text when it has exactly count parts.
template <std::size_t Count>
std::array<double, Count> positionParts(const std::string& text) {
    // The part count must match exactly. "1/2/3" asked as four parts leaves all four numbers at 0.
    // A part that is not a number reads as 0 through strtod, and text after a leading number is
    // ignored, so "12pt" gives 12.
    std::vector<std::string> parts;
    SplitText(text, "/", parts);
    std::array<double, Count> numbers{};
    if (parts.size() == Count) {
        for (std::size_t i = 0; i < Count; ++i) {
            numbers[i] = std::strtod(parts[i].c_str(), nullptr);
        }
    }
    return numbers;
}

// Only the exact texts "All Pages" and "Last Page" pick those cases. Any other selection,
// including an empty one or a different case, means the first page.
TSignPage signPage(const std::string& selection) {
    if (selection == "All Pages") {
        return TSignPage::All;
    }
    return selection == "Last Page" ? TSignPage::Last : TSignPage::First;
}

// The default is passed on to ColumnInt, and the result is narrowed to int.
int intColumn(SQLite::Statement& row, const char* column, int def = 0) {
    return static_cast<int>(ColumnInt(row, column, def));
}

// The default goes to ColumnInt as 1 or 0, and any nonzero stored number reads as true.
bool flagColumn(SQLite::Statement& row, const char* column, bool def) {
    return ColumnInt(row, column, def ? 1 : 0) != 0;
}

// Runs each(row) over the rows of a table, or of one master row's items, in table order.
template <typename Each>
void forEachRow(SQLite::Database& db, const char* table, std::optional<std::int64_t> dtid, Each each) {
    // The table name goes through QuoteName, while dtid is bound as a parameter. Ordering by rowid
    // gives table order for both masters and items.
    std::string sql = std::string("select * from ") + QuoteName(table);
    sql += dtid ? " where \"dtid\"=? order by rowid" : " order by rowid";
    SQLite::Statement rows(db, sql);
    if (dtid) {
        rows.bind(1, *dtid);
    }
    // each gets the statement on its current row and must read the columns before returning, since
    // the next step moves the statement on.
    while (rows.executeStep()) {
        each(rows);
    }
}

TPdfRuleItem pdfItem(SQLite::Statement& row) {
    TPdfRuleItem item;
    item.itemid = intColumn(row, "itemid");
    item.KeyType = ColumnText(row, "KeyType");
    item.KeyPos = positionParts<4>(ColumnText(row, "KeyPos"));
    item.KeyText = ColumnText(row, "KeyText");
    // A missing page number reads as page 1, not 0.
    item.PageNum = intColumn(row, "PageNum", 1);
    item.KeyDataPos = positionParts<4>(ColumnText(row, "KeyDataPos"));
    item.KeyDataText = ColumnText(row, "KeyDataText");
    return item;
}

TPdfRule pdfRule(SQLite::Statement& row) {
    TPdfRule rule;
    rule.dtid = intColumn(row, "dtid");
    rule.DocType = ColumnText(row, "DocType");
    rule.PrinterName = ColumnText(row, "PrinterName");
    // SignPosition "56.24/120" gives SignX 56.24 and SignY 120; a text without exactly two parts
    // gives 0 and 0.
    const auto position = positionParts<2>(ColumnText(row, "SignPosition"));
    rule.SignX = position[0];
    rule.SignY = position[1];
    rule.SignSplit = intColumn(row, "SignSplit");
    rule.flgSaveCopy = flagColumn(row, "flgSaveCopy", false);
    rule.SaveCopyNum = intColumn(row, "SaveCopyNum");
    rule.flgAddOriginalMark = flagColumn(row, "flgAddOriginalMark", false);
    rule.OriginalMarkText = ColumnText(row, "OriginalMarkText");
    rule.flgAddCopyMark = flagColumn(row, "flgAddCopyMark", false);
    rule.CopyMarkText = ColumnText(row, "CopyMarkText");
    rule.SignType = ColumnText(row, "SignType");
    rule.SignPageSelection = ColumnText(row, "SignPageSelection");
    // The raw selection text is kept beside the enum derived from it.
    rule.signPage = signPage(rule.SignPageSelection);
    rule.SignFontSize = ColumnText(row, "SignFontSize");
    rule.PageRotate = ColumnText(row, "PageRotate");
    return rule;
}

TTextRuleItem textItem(SQLite::Statement& row) {
    TTextRuleItem item;
    item.itemid = intColumn(row, "itemid");
    item.RuleKindId = intColumn(row, "RuleKindId");
    item.RuleKind = ColumnText(row, "RuleKind");
    item.KeyText = ColumnText(row, "KeyText");
    item.lineNo = intColumn(row, "lineNo");
    return item;
}

TTextRule textRule(SQLite::Statement& row) {
    TTextRule rule;
    rule.dtid = intColumn(row, "dtid");
    rule.DocType = ColumnText(row, "DocType");
    rule.EsdNo = ColumnText(row, "EsdNo");
    rule.printerName = ColumnText(row, "printerName");
    rule.FlageHex = intColumn(row, "FlageHex");
    rule.eStr = ColumnText(row, "eStr");
    rule.signLineNum = intColumn(row, "signLineNum");
    // The columns are ownerData1, ownerData2 and so on, one for each element of the array.
    for (std::size_t i = 0; i < rule.ownerData.size(); ++i) {
        rule.ownerData[i] = ColumnText(row, ("ownerData" + std::to_string(i + 1)).c_str());
    }
    rule.flgOwnerData = flagColumn(row, "flgOwnerData", false);
    rule.flg2DBarcode = flagColumn(row, "flg2DBarcode", false);
    // flgRaw is the only flag of this row that defaults to true when unset.
    rule.flgRaw = flagColumn(row, "flgRaw", true);
    rule.beforeLines = intColumn(row, "beforeLines");
    rule.afterLines = intColumn(row, "afterLines");
    const int fontSize = intColumn(row, "printFontSize");
    // A zero or negative printFontSize keeps the size a default TTextRule starts with.
    rule.printFontSize = fontSize > 0 ? fontSize : TTextRule{}.printFontSize;
    const double imgSize = ColumnDouble(row, "imgSize");
    // An imgSize below 1, such as 0 or 0.5, is raised to 1.0.
    rule.imgSize = imgSize < 1 ? 1.0 : imgSize;
    rule.eType = intColumn(row, "eType");
    rule.eTypeCap = ColumnText(row, "eTypeCap");
    rule.eFlagPos = intColumn(row, "eFlagPos");
    rule.eFlagPosCap = ColumnText(row, "eFlagPosCap");
    rule.eFlagStd = ColumnText(row, "eFlagStd");
    rule.eFlagEtd = ColumnText(row, "eFlagEtd");
    rule.eFlagSep = ColumnText(row, "eFlagSep");
    rule.flgInsCut = flagColumn(row, "flgInsCut", false);
    rule.cutPaperCmd = ColumnText(row, "cutPaperCmd");
    rule.cpSrc = ColumnText(row, "cpSrc");
    return rule;
}

TCopyRuleItem copyItem(SQLite::Statement& row) {
    // The brace order follows the member order of TCopyRuleItem: desc, printerName, flgRaw.
    return {ColumnText(row, "desc"), ColumnText(row, "printerName"), flagColumn(row, "flgRaw", true)};
}

TCopyRule copyRule(SQLite::Statement& row) {
    TCopyRule rule;
    rule.dtid = intColumn(row, "dtid");
    rule.docType = ColumnText(row, "docType");
    rule.recType = ColumnText(row, "recType");
    rule.flgCopy = flagColumn(row, "flgCopy", false);
    rule.copyNum = intColumn(row, "copyNum");
    return rule;
}

}  // namespace

// All master rows are gathered before any item query runs, so only one statement is stepping at a
// time.
std::vector<TPdfRule> ReadPdfRules(SQLite::Database& db) {
    std::vector<TPdfRule> rules;
    forEachRow(db, "DocType", std::nullopt, [&](SQLite::Statement& row) { rules.push_back(pdfRule(row)); });
    for (auto& rule : rules) {
        forEachRow(db, "DocTypeItem", rule.dtid, [&](SQLite::Statement& row) { rule.items.push_back(pdfItem(row)); });
    }
    return rules;
}

TTextRules ReadTextRules(SQLite::Database& db) {
    TTextRules rules;
    forEachRow(db, "TxtDocType", std::nullopt,
               [&](SQLite::Statement& row) { rules.documents.push_back(textRule(row)); });
    for (auto& rule : rules.documents) {
        forEachRow(db, "TxtDocTypeItem", rule.dtid,
                   [&](SQLite::Statement& row) { rule.items.push_back(textItem(row)); });
    }
    // Copy rules follow the same two passes as the document rules, after them.
    forEachRow(db, "TxtDocCopy", std::nullopt, [&](SQLite::Statement& row) { rules.copies.push_back(copyRule(row)); });
    for (auto& rule : rules.copies) {
        forEachRow(db, "TxtDocCopyItem", rule.dtid,
                   [&](SQLite::Statement& row) { rule.items.push_back(copyItem(row)); });
    }
    return rules;
}

}  // namespace seal::station
