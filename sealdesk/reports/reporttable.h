#pragma once

// A report list as the command line hands it out: a title, the column
// captions and rows of cells that know whether they are text, a whole number
// or money. Printed as an aligned table on a terminal, written as CSV, or
// given to the spreadsheet writer, which keeps numbers as numbers.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace seal::station::reports {

struct ReportCell {
    enum class Kind { Text, Integer, Money };
    Kind kind = Kind::Text;
    std::string text;
    std::int64_t value = 0;  // the number, money in cents

    static ReportCell Of(std::string text) { return {Kind::Text, std::move(text), 0}; }
    static ReportCell Count(std::int64_t number) { return {Kind::Integer, {}, number}; }
    static ReportCell Cents(std::int64_t cents) { return {Kind::Money, {}, cents}; }

    // As shown: the text, the number, money with two decimals.
    std::string Shown() const;
};

struct ReportTable {
    std::string title;
    std::vector<std::string> captions;
    std::vector<std::vector<ReportCell>> rows;
};

// The station's texts from its language file (sealdesk.ini's Language) in the home.
void LoadReportTexts(const std::string& home, int language);

// A named text of the language file as UTF-8 for terminals and files: the
// station's language files are 8-bit (the Greek one CP1253, of which ASCII is
// a part).
std::string Caption(std::string_view name);

// Terminal columns of a UTF-8 text.
std::size_t DisplayWidth(const std::string& text);

// The title, then the captions and rows in columns as wide as their widest
// cell, numbers to the right.
void PrintTable(std::ostream& out, const ReportTable& table);

// Each table as its title line, its caption line and its rows, the tables
// apart by an empty line; fields with a comma, a quote or a line break quoted.
std::string CsvText(const std::vector<ReportTable>& tables);

}  // namespace seal::station::reports
