#pragma once

// The e-report's data, free of any window: the record list of one ESD's E
// records, the four searches that fill it from the record tree, and the
// totals per Z with their grand total. The station's command line and the
// device library's report window read the same lists; neither changes a file.
//
// Amounts are kept in whole cents (AmountToCents) and summed as 64-bit
// integers, so a total over a year of documents is exact; MoneyText prints
// them as the report shows them, with two decimals and "." as decimal mark.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/erule.h"
#include "common/reportfolders.h"
#include "platform/datetime.h"

namespace seal {

// The ten amounts of an E record in cents, in field order.
struct EAmounts {
    enum Index { AmtA, AmtB, AmtC, AmtD, AmtE, VatA, VatB, VatC, VatD, RecordGt, Count };
    std::array<std::int64_t, Count> cents{};

    std::int64_t operator[](Index index) const { return cents[static_cast<std::size_t>(index)]; }
    EAmounts& operator+=(const EAmounts& other);
    bool operator==(const EAmounts&) const = default;
};

// The names of the record list's column captions: the E record's fields in file order, then its file.
inline constexpr std::array<const char*, 24> kERptRecordCaptions{
    "ReseRptvatRegNoIssuer", "ReseRptvatRegNoRecp", "ReseRptesdNo",     "ReseRptcustCardNo", "ReseRptdt",
    "ReseRptdailyRegNo",     "ReseRpttotalRegNo",   "ReseRptzno",       "ReseRptrecordType", "ReseRptratfSeries",
    "ReseRptrecordNo",       "ReseRptamtA",         "ReseRptamtB",      "ReseRptamtC",       "ReseRptamtD",
    "ReseRptamtE",           "ReseRptvatA",         "ReseRptvatB",      "ReseRptvatC",       "ReseRptvatD",
    "ReseRptrecordGt",       "ReseRptcurrencyCode", "ReseRptsha1",      "ReseRpteFile"};

// The names of the totals list's column captions: Z, its highest daily number, the ten sums.
inline constexpr std::array<const char*, 12> kERptTotalCaptions{
    "ReseRptzno",  "ReseRptdailyRegNo", "ReseRptamtA", "ReseRptamtB", "ReseRptamtC", "ReseRptamtD",
    "ReseRptamtE", "ReseRptvatA",       "ReseRptvatB", "ReseRptvatC", "ReseRptvatD", "ReseRptrecordGt"};

// Cents as the report prints them: "-12.40", "0.00", "1234567.89".
std::string MoneyText(std::int64_t cents);

// One row of the record list: the E record as filed (zno rewritten "%0.4d"),
// its daily number and amounts read, and the file it came from.
struct ERptRow {
    TeFileRec rec;
    int dailyRegNo = 0;
    EAmounts amounts;
    std::string eFile;
};

// One row of the totals list: a Z, its highest daily number, its sums.
struct ERptZTotal {
    std::string zno;
    int highestDailyRegNo = 0;
    EAmounts sums;
};

// The grand total: documents = the per-Z highest daily numbers added up.
struct ERptGrandTotal {
    long long documents = 0;
    EAmounts sums;
};

// The record list: one row per totalRegNo, the first one found kept.
class TERptList {
public:
    void Clear();

    // Adds the record unless a row with its totalRegNo is there. A record whose
    // Z number or daily number is not an integer, or whose amounts are not
    // numbers of at most 32-bit cents, is not added and is logged as
    // "AppendERptList error:" + the reason. True when a row was added.
    bool Append(const TeFileRec& rec, const std::string& eFile);
    // A file whose first line is no E record: logged the same way.
    void RefuseFile(const std::string& file, std::string_view reason);

    // Counted by the searches: what a long run costs.
    void CountFileRead() { ++filesRead_; }
    std::size_t FilesRead() const { return filesRead_; }

    const std::vector<ERptRow>& Rows() const { return rows_; }

    // Per Z in ascending order of zno.
    std::vector<ERptZTotal> TotalsPerZ() const;
    static ERptGrandTotal GrandTotal(const std::vector<ERptZTotal>& totals);

private:
    std::vector<ERptRow> rows_;
    std::unordered_set<std::string> totalRegNos_;
    std::size_t filesRead_ = 0;
};

// What a report shows, cell by cell: a text, a whole number, an amount in
// cents. The command line, the station's window and the library's window each
// turn the cells into their own kind of row.
struct ERptCellSink {
    std::function<void(const std::string&)> text;
    std::function<void(std::int64_t)> count;
    std::function<void(std::int64_t)> cents;
};

// The cells of one row in the order of kERptRecordCaptions / kERptTotalCaptions;
// the grand total's row starts with its caption.
void ERptRecordCells(const ERptRow& row, const ERptCellSink& sink);
void ERptTotalCells(const ERptZTotal& total, const ERptCellSink& sink);
void ERptGrandTotalCells(const ERptGrandTotal& grand, const std::string& caption, const ERptCellSink& sink);

// The texts of a list of caption names, through the caller's named texts.
std::vector<std::string> ERptCaptionTexts(const char* const* names, std::size_t count,
                                          const std::function<std::string(std::string_view)>& caption);
template <std::size_t N>
std::vector<std::string> ERptCaptionTexts(const std::array<const char*, N>& names,
                                          const std::function<std::string(std::string_view)>& caption) {
    return ERptCaptionTexts(names.data(), N, caption);
}

enum class ERptSearchType { All, ZToZ, DateToDate, NoToNo };

struct ERptQuery {
    ERptSearchType type = ERptSearchType::All;
    int fromZ = 1;
    int toZ = 1;
    LocalDateTime fromDate;  // both ends included, to the minute
    LocalDateTime toDate;
    long long fromNo = 1;  // total signature numbers, both ends included
    long long toNo = 1;
};

// Clears the list and fills it from abcRoot + esdNo + "/":
//   All, DateToDate, NoToNo: every sub-folder F (one level), its files
//     esdNo*F*_e.txt, filtered by date or total signature number;
//   ZToZ: the Z folders fromZ..toZ ("%0.4d"), their files esdNo*Z*_e.txt;
//     nothing when toZ < fromZ.
// Test-mode records lie one level deeper (the problem folder) and are not
// seen. A serial that is not a record name (IsSafeRecordComponent) finds
// nothing.
void SearchEReport(const std::string& abcRoot, const std::string& esdNo, const ERptQuery& query, TERptList& list,
                   const ReportProgress& progress = {});

// The signing minute of an E record: dt as the ESD writes it, "yymmddhhmm",
// years 2000-2099; nothing when it does not read so.
std::optional<LocalDateTime> SigningMinute(std::string_view dt);
// True when the record's signing minute lies between the two, both included.
bool SignedBetween(const TeFileRec& rec, const LocalDateTime& from, const LocalDateTime& to);

}  // namespace seal
