/*
 * Writes a database table as TAB-separated text and reads such text back into the table. Export
 * writes a header line of column names and then one line per row in rowid order, leaving out blob
 * columns. Import matches the header's names to the table's columns without regard to case. It
 * then replaces the table's whole contents inside one transaction, binding each empty field as
 * NULL.
 */
#include "sealdesk/core/tabletext.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "sealdesk/core/dbaccess.h"
#include "sealdesk/core/texthelpers.h"

namespace seal::station {
namespace {

constexpr char kSeparator = '\t';
// Read and write for the file's owner only.
constexpr unsigned kOwnerOnly = 0600;

// Every piece, the empty ones too: an empty last field is a field.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    // "a\t\tb" gives "a", "" and "b"; an empty line gives a single empty field.
    for (auto tab = line.find(kSeparator); tab != std::string::npos; tab = line.find(kSeparator, start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // A final newline adds no empty line. For example, "x\r\n\ny" gives "x", "" and "y", with the
    // CR dropped.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool isBlob(const TColumnInfo& column) { return SameText(Trimmed(column.declaredType), "blob"); }

// The table's column for each field of the file's first line; nothing for a
// field that is skipped.
std::vector<std::optional<TColumnInfo>> fieldColumns(const std::vector<std::string>& names,
                                                     const std::vector<TColumnInfo>& columns) {
    std::vector<std::optional<TColumnInfo>> mapped;
    for (const auto& name : names) {
        std::optional<TColumnInfo> match;
        for (const auto& column : columns) {
            // RECID never maps, whatever the table holds, so the table keeps assigning it; a
            // header name with no matching column is skipped.
            if (SameText(column.name, name) && !SameText(name, "RECID")) {
                match = column;
            }
        }
        mapped.push_back(match);
    }
    return mapped;
}

}  // namespace

void ExportTableText(SQLite::Database& db, const std::string& table, const std::string& file) {
    std::vector<TColumnInfo> columns;
    for (const auto& column : TableColumns(db, table)) {
        if (!isBlob(column)) {
            columns.push_back(column);
        }
    }
    std::string select;
    std::string text;
    for (const auto& column : columns) {
        select += (select.empty() ? "" : ",") + QuoteName(column.name);
        // The first column has no leading TAB; the header carries the names unquoted, while the
        // select quotes them.
        text += (&column == &columns.front() ? "" : std::string(1, kSeparator)) + column.name;
    }
    text += "\n";
    SQLite::Statement query(db, "select " + select + " from " + QuoteName(table) + " order by rowid");
    while (query.executeStep()) {
        for (int i = 0; i < query.getColumnCount(); ++i) {
            // The export writes an empty value as an empty field, and the import binds an empty
            // field as NULL.
            const auto value = query.getColumn(i).getString();
            // A TAB or line break would split the field or the row on import, so the whole export
            // fails rather than write a file that reads back wrong.
            if (value.find_first_of("\t\r\n") != std::string::npos) {
                throw std::runtime_error("table " + table + " column " + columns[static_cast<std::size_t>(i)].name +
                                         " holds a TAB or a line break and cannot be written as text");
            }
            text += (i == 0 ? "" : std::string(1, kSeparator)) + value;
        }
        text += "\n";
    }
    // EsdSet carries the ESDs' AES keys: the files are for their owner only, like the database.
    if (!writeFileReplacing(file, text, kOwnerOnly)) {
        throw std::runtime_error("cannot write " + file);
    }
}

void ImportTableText(SQLite::Database& db, const std::string& table, const std::string& file) {
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, leaves the table untouched.
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        throw std::runtime_error("cannot read " + file);
    }
    const auto lines = splitLines(*bytes);
    // An empty file gives an empty header, so no column maps and the import throws below.
    const auto mapped = fieldColumns(lines.empty() ? std::vector<std::string>{} : splitFields(lines.front()),
                                     TableColumns(db, table));
    std::string names;
    std::string marks;
    for (const auto& column : mapped) {
        if (column) {
            names += (names.empty() ? "" : ",") + QuoteName(column->name);
            marks += marks.empty() ? "?" : ",?";
        }
    }
    if (names.empty()) {
        throw std::runtime_error(file + " names no column of table " + table);
    }
    // The delete and every insert share this transaction: if anything throws before the commit,
    // the Transaction rolls back and the table keeps its old rows.
    SQLite::Transaction transaction(db);
    db.exec("delete from " + QuoteName(table));
    {
        SQLite::Statement insert(db, "insert into " + QuoteName(table) + "(" + names + ") values(" + marks + ")");
        for (std::size_t row = 1; row < lines.size(); ++row) {
            // Blank lines, such as one left at the end of the file, add no row.
            if (lines[row].empty()) {
                continue;
            }
            const auto fields = splitFields(lines[row]);
            int parameter = 0;
            for (std::size_t i = 0; i < mapped.size(); ++i) {
                if (!mapped[i]) {
                    continue;
                }
                ++parameter;
                // A row shorter than the header gets its missing fields as empty, so as NULL;
                // fields beyond the header are ignored.
                const std::string value = i < fields.size() ? fields[i] : std::string();
                if (value.empty()) {
                    insert.bind(parameter);
                } else {
                    insert.bind(parameter, value);
                }
            }
            insert.exec();
            // Every parameter is bound again for each row, so resetting the statement is enough to
            // run it for the next row.
            insert.reset();
        }
    }
    transaction.commit();
}

}  // namespace seal::station
