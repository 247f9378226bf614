/*
 * Gathers the E records of an ESD's day report files into a list, then sums them per Z report and
 * overall. SearchEReport clears the list and picks the folders, those of a Z range or all of them.
 * It reads each E file's first line and keeps the records that pass the query's date or number
 * range. TERptList::Append refuses duplicate total register numbers and records whose numbers or
 * amounts do not convert, logging the second kind. TotalsPerZ and GrandTotal sum the kept rows,
 * and the Cells functions hand rows and totals to a sink in a fixed column order.
 */
#include "common/ereport.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "common/erulefiles.h"
#include "common/esdserial.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"

namespace seal {
namespace {

// A calendar minute as one ordered number: yyyymmddhhmm.
long long minuteKey(const LocalDateTime& t) {
    // Example: 2024-03-15 10:30 gives 202403151030. Seconds are dropped, so ranges compare whole
    // minutes.
    return ((((static_cast<long long>(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100) + t.minute;
}

// A Z range is applied through the choice of folders, so here it passes everything. The number
// bounds are inclusive, and a total register number that is not an integer fails.
bool passes(const ERptQuery& query, const TeFileRec& rec) {
    switch (query.type) {
        case ERptSearchType::DateToDate:
            return SignedBetween(rec, query.fromDate, query.toDate);
        case ERptSearchType::NoToNo: {
            const auto number = ReadInteger(rec.totalRegNo);
            return number && *number >= query.fromNo && *number <= query.toNo;
        }
        case ERptSearchType::All:
        case ERptSearchType::ZToZ:
            break;
    }
    return true;
}

}  // namespace

EAmounts& EAmounts::operator+=(const EAmounts& other) {
    for (std::size_t i = 0; i < cents.size(); ++i) {
        cents[i] += other.cents[i];
    }
    return *this;
}

std::string MoneyText(std::int64_t cents) {
    // The unsigned negation also holds for the most negative int64. Example: -1205 gives "-12.05"
    // and 5 gives "0.05".
    const std::uint64_t magnitude = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02" PRIu64, cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

void TERptList::Clear() {
    rows_.clear();
    totalRegNos_.clear();
    filesRead_ = 0;
}

void TERptList::RefuseFile(const std::string& file, std::string_view reason) {
    LogLine("AppendERptList error:" + file + ": " + std::string(reason));
}

bool TERptList::Append(const TeFileRec& rec, const std::string& eFile) {
    // A duplicate is refused without a log line.
    if (totalRegNos_.contains(rec.totalRegNo)) {
        return false;
    }
    const auto zno = ReadInteger(rec.zno);
    const auto daily = ReadInteger(rec.dailyRegNo);
    if (!zno || !daily) {
        RefuseFile(eFile, "Z number '" + rec.zno + "' or daily number '" + rec.dailyRegNo + "' is not an integer");
        return false;
    }
    ERptRow row{rec, *daily, {}, eFile};
    row.rec.zno = FourDigits(*zno);
    try {
        for (std::size_t i = 0; i < row.amounts.cents.size(); ++i) {
            row.amounts.cents[i] = AmountToCents(rec.field(kFirstAmountField + static_cast<int>(i)));
        }
    } catch (const std::exception& error) {
        RefuseFile(eFile, error.what());
        return false;
    }
    // The number is recorded only after every amount has converted, so a refused record does not
    // block a later one with the same number.
    totalRegNos_.insert(rec.totalRegNo);
    rows_.push_back(std::move(row));
    return true;
}

std::vector<ERptZTotal> TERptList::TotalsPerZ() const {
    // Keyed by the Z number text, so the totals come out ordered by that text.
    std::map<std::string, ERptZTotal> perZ;
    for (const auto& row : rows_) {
        auto& total = perZ[row.rec.zno];
        total.zno = row.rec.zno;
        total.highestDailyRegNo = std::max(total.highestDailyRegNo, row.dailyRegNo);
        total.sums += row.amounts;
    }
    std::vector<ERptZTotal> totals;
    for (auto& [zno, total] : perZ) {
        totals.push_back(std::move(total));
    }
    return totals;
}

namespace {

void amountCells(const EAmounts& amounts, const ERptCellSink& sink) {
    for (const auto cents : amounts.cents) {
        sink.cents(cents);
    }
}

}  // namespace

// Column order: five texts, the daily number, five more texts, the amounts, then currency, sha1
// and the file name.
void ERptRecordCells(const ERptRow& row, const ERptCellSink& sink) {
    const TeFileRec& r = row.rec;
    for (const auto* text : {&r.vatRegNoIssuer, &r.vatRegNoRecp, &r.esdNo, &r.custCardNo, &r.dt}) {
        sink.text(*text);
    }
    sink.count(row.dailyRegNo);
    for (const auto* text : {&r.totalRegNo, &r.zno, &r.recordType, &r.ratfSeries, &r.recordNo}) {
        sink.text(*text);
    }
    amountCells(row.amounts, sink);
    for (const auto* text : {&r.currencyCode, &r.sha1, &row.eFile}) {
        sink.text(*text);
    }
}

void ERptTotalCells(const ERptZTotal& total, const ERptCellSink& sink) {
    sink.text(total.zno);
    sink.count(total.highestDailyRegNo);
    amountCells(total.sums, sink);
}

void ERptGrandTotalCells(const ERptGrandTotal& grand, const std::string& caption, const ERptCellSink& sink) {
    sink.text(caption);
    sink.count(grand.documents);
    amountCells(grand.sums, sink);
}

std::vector<std::string> ERptCaptionTexts(const char* const* names, std::size_t count,
                                          const std::function<std::string(std::string_view)>& caption) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(caption(names[i]));
    }
    return texts;
}

// The document count adds up each Z's highest daily number, not the number of rows in the list.
ERptGrandTotal TERptList::GrandTotal(const std::vector<ERptZTotal>& totals) {
    ERptGrandTotal grand;
    for (const auto& total : totals) {
        grand.documents += total.highestDailyRegNo;
        grand.sums += total.sums;
    }
    return grand;
}

std::optional<LocalDateTime> SigningMinute(std::string_view dt) {
    return parseDateTime(DateTimeFormat::Minutes10, dt);
}

// A record whose dt does not parse to a minute never passes. Both ends of the range are inclusive.
bool SignedBetween(const TeFileRec& rec, const LocalDateTime& from, const LocalDateTime& to) {
    const auto signedAt = SigningMinute(rec.dt);
    return signedAt && minuteKey(*signedAt) >= minuteKey(from) && minuteKey(*signedAt) <= minuteKey(to);
}

void SearchEReport(const std::string& abcRoot, const std::string& esdNo, const ERptQuery& query, TERptList& list,
                   const ReportProgress& progress) {
    list.Clear();
    const auto folders = query.type == ERptSearchType::ZToZ
                             ? ZRangeReportFolders(abcRoot, esdNo, query.fromZ, query.toZ)
                             : AllReportFolders(abcRoot, esdNo);
    const EsdSerial serial = EsdSerial::AsGiven(esdNo);
    // Progress is reported after each folder, as the count of folders done out of the total. Every
    // file is counted as read, including refused ones and duplicates that Append drops.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (const auto& file : FindRecordFiles(folders[i].path, RecordSearch::DayE, serial, folders[i].name)) {
            list.CountFileRead();
            TeFileRec rec;
            if (!ReadEFile(file, true, rec)) {
                list.RefuseFile(file, "its first line is not a 23-field E record");
            } else if (passes(query, rec)) {
                list.Append(rec, file);
            }
        }
        if (progress) {
            progress(i + 1, folders.size());
        }
    }
}

}  // namespace seal
