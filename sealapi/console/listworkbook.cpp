#include "sealapi/console/listworkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <string>

#include "sealapi/consoleabi.h"

namespace seal::console {
namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

lxw_worksheet* addSheet(lxw_workbook* workbook, const QString& title) {
    // Titles come from the language file: one a sheet cannot bear gets the plain name.
    const std::string name = utf8(title);
    const bool named = !name.empty() && workbook_validate_sheet_name(workbook, name.c_str()) == LXW_NO_ERROR;
    return workbook_add_worksheet(workbook, named ? name.c_str() : nullptr);
}

// A cell as its column's kind has it; a text that is no number stays a text.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& text, const QString& kind,
                    lxw_format* money) {
    bool number = false;
    const double value = kind == QLatin1String(SEAL_CELL_TEXT) ? 0 : text.toDouble(&number);
    if (number) {
        return worksheet_write_number(sheet, row, column, value,
                                      kind == QLatin1String(SEAL_CELL_MONEY) ? money : nullptr);
    }
    return worksheet_write_string(sheet, row, column, utf8(text).c_str(), nullptr);
}

}  // namespace

std::optional<QByteArray> WorkbookBytes(const QString& title, const ReportList& list) {
    // The writer makes a file by name: it is made in a folder of this call's own, then read.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        return std::nullopt;
    }
    const QString path = folder.filePath(QStringLiteral("report.xlsx"));
    lxw_workbook* workbook = workbook_new(utf8(path).c_str());
    if (workbook == nullptr) {
        return std::nullopt;
    }
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "0.00");
    lxw_worksheet* sheet = addSheet(workbook, title);
    bool written = sheet != nullptr;
    for (qsizetype r = 0; written && r < list.rows.size(); ++r) {
        for (qsizetype c = 0; c < list.rows[r].size(); ++c) {
            const QString kind = r > 0 && c < list.kinds.size() ? list.kinds[c] : QStringLiteral(SEAL_CELL_TEXT);
            written = written && writeCell(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           list.rows[r][c], kind, money) == LXW_NO_ERROR;
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR || !written) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace seal::console
