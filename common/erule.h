#pragma once

// The E record of a signed document: its 23 fields, its two line forms, the
// document-type sign table and the check that runs before a document goes to
// the ESD. The files and folders that hold E records are in erulefiles.h.
//
// Full line (23 fields): the content of an _e.txt file and the E part of a
// signing reply. Short line (22 fields): fields 0-20 and the currency code up
// to its first "/" ("0" when it holds none); this is what the ESD is given to
// sign. Both forms write the amounts (fields 11-20) with "." as decimal mark.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

struct TeFileRec {
    static constexpr int kFieldCount = 23;

    std::string vatRegNoIssuer;  // 0  issuer's tax number
    std::string vatRegNoRecp;    // 1  recipient's tax number
    std::string esdNo;           // 2  filled by signing
    std::string custCardNo;      // 3
    std::string dt;              // 4  "yymmddhhmm", filled by signing
    std::string dailyRegNo;      // 5  filled by signing
    std::string totalRegNo;      // 6  filled by signing
    std::string zno;             // 7  filled by signing
    std::string recordType;      // 8  document-type code (ParseRecordType)
    std::string ratfSeries;      // 9
    std::string recordNo;        // 10
    std::string amtA;            // 11-15 net amount per VAT category A-E
    std::string amtB;
    std::string amtC;
    std::string amtD;
    std::string amtE;
    std::string vatA;  // 16-19 VAT per category A-D
    std::string vatB;
    std::string vatC;
    std::string vatD;
    std::string recordGt;      // 20 gross total
    std::string currencyCode;  // 21
    std::string sha1;          // 22 signature text, filled by signing

    // The field at its file position, 0 to 22.
    std::string& field(int index);
    const std::string& field(int index) const;

    bool operator==(const TeFileRec&) const = default;
};

// Field positions of the ten amounts, in check order: amtA..amtE, vatA..vatD, recordGt.
inline constexpr int kFirstAmountField = 11;
inline constexpr int kLastAmountField = 20;

std::string FullELine(const TeFileRec& rec);
std::string ShortELine(const TeFileRec& rec);

// Splits a line at ";" the way every record parser does (an empty piece after
// the last ";" is not a piece, so a line ending in ";" has one piece less) and
// requires exactly 23 pieces when full, 22 otherwise. Amounts with a decimal
// comma and no point get a point. The short form's last piece becomes
// currencyCode and sha1 stays empty. False leaves rec unchanged.
bool ParseELine(std::string_view line, bool full, TeFileRec& rec);

// An amount text in whole cents: the decimal value x 100 rounded to the
// nearest integer, a half to the even neighbour, computed exactly on the
// decimal digits. A comma is the decimal mark when the text has no point.
// Throws std::invalid_argument when the text is not a number and
// std::out_of_range when the cents do not fit a signed 32-bit integer.
std::int32_t AmountToCents(std::string_view text);

// Document-type sign table row. sign: "+" every amount zero or positive, "-"
// every amount zero or negative, "0" every amount zero.
struct TChkeRuleRec {
    std::string_view code;
    std::string_view sign;
};

// The 113 rows in their fixed order.
std::span<const TChkeRuleRec> RecordTypeTable();
// Appends the 113 rows to a host's own table (the station appends each time
// its Operation page is created; lookups take the last equal row, so repeats
// do no harm).
void BuildRecordTypeTable(std::vector<TChkeRuleRec>& table);
// The sign of the last row with this code; empty when there is none.
std::string LookupRecordSign(std::string_view code, std::span<const TChkeRuleRec> table = RecordTypeTable());

// Reads a document-type code: digits and "#", "$", ".", "?" only.
//   F              first = F
//   F$x            first = F
//   F#S, F?S       first = F, second = S
//   F#S$x, F?S$x   first = F, second = S
// Pieces are split as SplitText does, so "173#" is one piece (fails) and "#73"
// two (first empty). False leaves first and second unchanged.
bool ParseRecordType(std::string_view text, std::string& first, std::string& second);

// Result codes of CheckeRule, and the language key of each failure's message.
inline constexpr std::string_view kERuleValid = "000 000 000";
inline constexpr std::string_view kERuleNetHasValue = "000 000 001";
inline constexpr std::string_view kERuleCustomerTin = "000 000 002";
inline constexpr std::string_view kERuleIssuerTin = "000 000 003";
inline constexpr std::string_view kERuleTotal = "000 000 004";
inline constexpr std::string_view kERuleRecordType = "000 000 005";

// "sNetHasValueErr", "sCustomerTINErr", ... for a failure code; empty otherwise.
std::string_view CheckeRuleMessageName(std::string_view code);

// The station's default list of document types whose customer tax number is
// not examined (configuration key CheckCustTINExcept).
inline constexpr std::string_view kDefaultCustTinExceptions =
    "137,138,139,145,147,173,178,188,217,218,231,232,233,234,239,502,215";

// A comma-separated code list as single codes, blanks trimmed, empty ones left out.
std::vector<std::string> SplitCodeList(std::string_view commaText);

// Validates the E data of a document before it is signed. True when valid;
// code is always set (table above). A valid reversal ("215#S") has its
// recordType rewritten to "215"; nothing else in rec changes. When an amount
// is not a number or its cents leave the 32-bit range the check fails with
// code "000 000 000" and the log line "CheckeRule:" + the reason.
// custTinExceptions: document types whose customer tax number is not examined,
// supplied by the host (the station's configuration, the library's setter).
bool CheckeRule(TeFileRec& rec, std::string& code, std::span<const std::string> custTinExceptions,
                std::span<const TChkeRuleRec> signTable = RecordTypeTable());

}  // namespace seal
