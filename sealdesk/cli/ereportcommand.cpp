// sealdesk ereport: the E records one ESD signed, as the station's record
// folder holds them, with the totals per Z and the grand total; on the
// terminal, or into a .csv or .xlsx file.

#include <array>
#include <iostream>

#include "common/ereport.h"
#include "platform/files.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/reportconsole.h"
#include "sealdesk/cli/reportrange.h"
#include "sealdesk/cli/reporttable.h"
#include "sealdesk/cli/xlsxreport.h"
#include "sealdesk/core/config.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] ereport SERIAL [--z FROM TO | --date FROM TO | --no FROM TO]\n"
    "                                         [--csv FILE | --xlsx FILE]\n"
    "  lists the E records of the ESD SERIAL from the station's record folder\n"
    "  (abcFile of sealdesk.ini), one per total signature number, and their totals\n"
    "  per Z with the grand total. Without a range: every Z folder.\n"
    "  --z FROM TO      the Z folders FROM to TO\n"
    "  --date FROM TO   documents signed FROM to TO, both included; each is\n"
    "                   yyyy-mm-dd (FROM at 00:00, TO at 23:59) or yyyy-mm-ddTHH:MM\n"
    "  --no FROM TO     total signature numbers FROM to TO\n"
    "  --csv FILE       both lists into one CSV file, each under its title\n"
    "  --xlsx FILE      both lists into a workbook, one sheet each, amounts as numbers\n"
    "  Without a file both lists are printed as tables.\n";

// Turns each caption key of a fixed array into its display text through Caption, keeping the
// array's order.
template <std::size_t N>
std::vector<std::string> captions(const std::array<const char*, N>& names) {
    std::vector<std::string> texts;
    for (const char* name : names) {
        texts.push_back(Caption(name));
    }
    return texts;
}

// Appends one cents cell per amount in the order EAmounts holds them, so the amount columns sit
// between the fixed leading and trailing cells.
void addAmounts(std::vector<ReportCell>& cells, const EAmounts& amounts) {
    for (const auto cents : amounts.cents) {
        cells.push_back(ReportCell::Cents(cents));
    }
}

// Builds one row per record: eleven identifying cells, then the amounts, then currency code, SHA-1
// and the E file name; the header comes from kERptRecordCaptions, so cells and captions are kept
// in step by position.
ReportTable recordTable(const TERptList& list) {
    ReportTable table{Caption("seRptTitle"), captions(kERptRecordCaptions), {}};
    for (const auto& row : list.Rows()) {
        const TeFileRec& r = row.rec;
        std::vector<ReportCell> cells{ReportCell::Of(r.vatRegNoIssuer), ReportCell::Of(r.vatRegNoRecp),
                                      ReportCell::Of(r.esdNo),          ReportCell::Of(r.custCardNo),
                                      ReportCell::Of(r.dt),             ReportCell::Count(row.dailyRegNo),
                                      ReportCell::Of(r.totalRegNo),     ReportCell::Of(r.zno),
                                      ReportCell::Of(r.recordType),     ReportCell::Of(r.ratfSeries),
                                      ReportCell::Of(r.recordNo)};
        addAmounts(cells, row.amounts);
        // Pointers to the three strings let one loop push them without copying each into a
        // temporary list.
        for (const auto* text : {&r.currencyCode, &r.sha1, &row.eFile}) {
            cells.push_back(ReportCell::Of(*text));
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// One row per Z with its number, its highest daily registration number and its sums, then a last
// row labelled by seRptTotalCap whose count is the grand total's number of documents.
ReportTable totalTable(const std::vector<ERptZTotal>& totals) {
    ReportTable table{Caption("seTotalRptTitle"), captions(kERptTotalCaptions), {}};
    for (const auto& total : totals) {
        std::vector<ReportCell> cells{ReportCell::Of(total.zno), ReportCell::Count(total.highestDailyRegNo)};
        addAmounts(cells, total.sums);
        table.rows.push_back(std::move(cells));
    }
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    std::vector<ReportCell> cells{ReportCell::Of(Caption("seRptTotalCap")), ReportCell::Count(grand.documents)};
    addAmounts(cells, grand.sums);
    table.rows.push_back(std::move(cells));
    return table;
}

// Copies every bound of the range, whichever kind it is, and picks the search type from the kind;
// All and Today both search every Z folder.
ERptQuery queryFor(const ReportRange& range) {
    ERptQuery query;
    query.fromZ = range.fromZ;
    query.toZ = range.toZ;
    query.fromDate = range.fromDate;
    query.toDate = range.toDate;
    query.fromNo = range.fromNo;
    query.toNo = range.toNo;
    switch (range.kind) {
        case ReportRange::Kind::Z:
            query.type = ERptSearchType::ZToZ;
            break;
        case ReportRange::Kind::Date:
            query.type = ERptSearchType::DateToDate;
            break;
        case ReportRange::Kind::No:
            query.type = ERptSearchType::NoToNo;
            break;
        case ReportRange::Kind::All:
        case ReportRange::Kind::Today:
            query.type = ERptSearchType::All;
            break;
    }
    return query;
}

}  // namespace

int EReportCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string serial = TakeReportSerial(args);
    // numbers enables --no FROM TO and today keeps --today out of this command.
    const ReportRange range = TakeReportRange(args, {.numbers = true, .today = false});
    const auto csvFile = args.option("--csv");
    const auto xlsxFile = args.option("--xlsx");
    args.finish();
    // A single report goes to one destination: giving both file options is a usage error, not two
    // files.
    if (csvFile && xlsxFile) {
        throw UsageError("give --csv or --xlsx, not both");
    }
    OpenStationData(home);
    const TConfigRec config = ReadConfig(home);
    LoadReportTexts(home, config.Language);

    TERptList list;
    {
        const LogToStandardError log;
        TerminalProgress progress;
        SearchEReport(config.abcFile, serial, queryFor(range), list, progress.Callback());
    }
    // Computed once and used both for the totals table and for the Z count in the closing line.
    const auto totals = list.TotalsPerZ();
    const std::vector<ReportTable> tables{recordTable(list), totalTable(totals)};
    // A CSV that cannot be written ends the command with exit 1 before any workbook is tried.
    if (csvFile && !writeFileReplacing(*csvFile, CsvText(tables))) {
        std::cerr << "sealdesk: cannot write " << *csvFile << "\n";
        return kExitFailed;
    }
    if (xlsxFile && !WriteXlsxReport(*xlsxFile, tables)) {
        std::cerr << "sealdesk: cannot write " << *xlsxFile << "\n";
        return kExitFailed;
    }
    // Tables go to the terminal only when no file was asked for; the summary line below is printed
    // in every case.
    if (!csvFile && !xlsxFile) {
        PrintTable(std::cout, tables[0]);
        PrintTable(std::cout, tables[1]);
    }
    // For example "12 records of SERIAL in 2 Z, 3 files read, written to out.csv".
    std::cout << list.Rows().size() << " records of " << serial << " in " << totals.size() << " Z, "
              << list.FilesRead() << " files read" << (csvFile ? ", written to " + *csvFile : "")
              << (xlsxFile ? ", written to " + *xlsxFile : "") << "\n";
    return kExitDone;
}

}  // namespace seal::station::cli
