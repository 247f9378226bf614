#pragma once

// The sign rules as the station's caches hold them, loaded from the database
// (TDataMod::LoadPdfRules, TDataMod::LoadTextRules): plain values, so the
// rule matchers work on them without touching the database.

#include <array>
#include <string>
#include <vector>

namespace seal::station {

// ---- PDF documents (tables DocType, DocTypeItem)

// A rectangle given as "x1/y1/x2/y2"; all zero when the text has not exactly four parts.
using TRulePosition = std::array<double, 4>;

struct TPdfRuleItem {
    int itemid = 0;  // the key's row, for the rules page to edit it
    std::string KeyType;  // "Document Key" by default
    TRulePosition KeyPos{};
    std::string KeyText;
    int PageNum = 1;
    TRulePosition KeyDataPos{};
    std::string KeyDataText;
};

// Index of SignPageSelection in "First Page", "All Pages", "Last Page".
enum class TSignPage { First = 0, All = 1, Last = 2 };

struct TPdfRule {
    int dtid = 0;
    std::string DocType;
    std::string PrinterName;
    double SignX = 0;  // SignPosition "x/y"; zero unless exactly two parts
    double SignY = 0;
    int SignSplit = 0;
    bool flgSaveCopy = false;
    int SaveCopyNum = 0;
    bool flgAddOriginalMark = false;
    std::string OriginalMarkText;
    bool flgAddCopyMark = false;
    std::string CopyMarkText;
    std::string SignType;
    std::string SignPageSelection;
    TSignPage signPage = TSignPage::First;  // First when the text is none of the three
    std::string SignFontSize;
    std::string PageRotate;
    std::vector<TPdfRuleItem> items;
};

// ---- text documents (tables TxtDocType, TxtDocTypeItem, TxtDocCopy, TxtDocCopyItem)

inline constexpr int kRuleKindInclude = 1;
inline constexpr int kRuleKindExclude = 2;

struct TTextRuleItem {
    int RuleKindId = kRuleKindInclude;  // 1 INCLUDE, 2 EXCLUDE, 0 other
    std::string RuleKind;
    std::string KeyText;
    int lineNo = 0;
    int itemid = 0;  // the key's row, for the sign-rules page to edit it
};

inline constexpr int kETypeSplitString = 1;
inline constexpr int kETypeUserDefine = 2;
inline constexpr int kEFlagPosFirst = 1;
inline constexpr int kEFlagPosLast = 2;

struct TTextRule {
    int dtid = 0;
    std::string DocType;
    std::string EsdNo;
    std::string printerName;
    int FlageHex = 0;
    std::string eStr;
    int signLineNum = 0;
    std::array<std::string, 6> ownerData;  // ownerData1 .. ownerData6
    bool flgOwnerData = false;
    bool flg2DBarcode = false;
    bool flgRaw = true;
    int beforeLines = 1;
    int afterLines = 1;
    int printFontSize = 9;  // 9 when the row holds no positive size
    double imgSize = 1.0;   // at least 1
    int eType = 0;
    std::string eTypeCap;
    int eFlagPos = 0;
    std::string eFlagPosCap;
    std::string eFlagStd;
    std::string eFlagEtd;
    std::string eFlagSep;
    bool flgInsCut = false;
    std::string cutPaperCmd;
    std::string cpSrc;
    std::string codePage = "CP1253";  // what the ESD receives, always
    std::vector<TTextRuleItem> items;
};

struct TCopyRuleItem {
    std::string desc;
    std::string printerName;
    bool flgRaw = true;
};

struct TCopyRule {
    int dtid = 0;
    std::string docType;
    std::string recType;
    bool flgCopy = false;
    int copyNum = 0;
    std::vector<TCopyRuleItem> items;
};

struct TTextRules {
    std::vector<TTextRule> documents;
    std::vector<TCopyRule> copies;
};

}  // namespace seal::station
