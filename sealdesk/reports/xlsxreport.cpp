/*
 * Writes each report table to its own worksheet of an .xlsx workbook through libxlsxwriter: the
 * captions go in sheet row 0 and table row r goes in sheet row r + 1, with each cell written
 * according to its kind. One number format, made once, shows every money cell to two decimals. A
 * failed sheet or cell does not stop the loop. It is only remembered, so the rest of the workbook
 * is still written and closed, and the result is false.
 */
#include "sealdesk/reports/xlsxreport.h"

#include <xlsxwriter.h>

namespace seal::station::reports {
namespace {

// index is zero-based, so the third table (index 2) falls back to "Sheet3". An empty title also
// takes the fallback.
lxw_worksheet* addSheet(lxw_workbook* workbook, const std::string& title, std::size_t index) {
    // Titles come from the language file: one a sheet cannot bear gets a plain name.
    if (!title.empty() && workbook_validate_sheet_name(workbook, title.c_str()) == LXW_NO_ERROR) {
        return workbook_add_worksheet(workbook, title.c_str());
    }
    return workbook_add_worksheet(workbook, ("Sheet" + std::to_string(index + 1)).c_str());
}

}  // namespace

bool WriteXlsxReport(const std::string& path, const std::vector<ReportTable>& tables) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) {
        return false;
    }
    // The format is owned by the workbook and is shared by every money cell of every sheet.
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "0.00");
    bool written = true;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        lxw_worksheet* sheet = addSheet(workbook, tables[t].title, t);
        if (sheet == nullptr) {
            written = false;
            continue;
        }
        for (std::size_t c = 0; c < tables[t].captions.size(); ++c) {
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), tables[t].captions[c].c_str(), nullptr);
        }
        for (std::size_t r = 0; r < tables[t].rows.size(); ++r) {
            // Sheet row 0 holds the captions, so table row 0 lands in sheet row 1.
            const auto row = static_cast<lxw_row_t>(r + 1);
            const auto& cells = tables[t].rows[r];
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                const ReportCell& cell = cells[c];
                lxw_error error = LXW_NO_ERROR;
                switch (cell.kind) {
                    case ReportCell::Kind::Text:
                        error = worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
                        break;
                    case ReportCell::Kind::Integer:
                        error = worksheet_write_number(sheet, row, col, static_cast<double>(cell.value), nullptr);
                        break;
                    case ReportCell::Kind::Money:
                        // Cents / 100 is the nearest double to the amount; the
                        // cell shows it to the cent.
                        error = worksheet_write_number(sheet, row, col, static_cast<double>(cell.value) / 100.0, money);
                        break;
                }
                written = written && error == LXW_NO_ERROR;
            }
        }
    }
    // libxlsxwriter writes the file only at workbook_close, so a disk failure shows here. It is
    // called even after failed writes, because it also frees the workbook.
    return workbook_close(workbook) == LXW_NO_ERROR && written;
}

}  // namespace seal::station::reports
