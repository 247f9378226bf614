/*
 * Renders ReportTables for terminals and files. Each cell's Shown text feeds both the aligned
 * terminal print and the CSV. Caption turns language-file texts into UTF-8 for titles and
 * captions, and LoadReportTexts selects and loads the language file those texts are read from.
 */
#include "sealdesk/reports/reporttable.h"

#include <algorithm>
#include <cstring>

#include "codepager/codepager.h"
#include "common/ereport.h"
#include "common/locale.h"

namespace seal::station::reports {
namespace {

std::string csvField(const std::string& text) {
    // Only fields holding a comma, a quote or a line break are quoted, with inner quotes doubled:
    // a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace

// Counts every byte that is not of the form 10xxxxxx, so the two-byte "é" counts as one column; a
// double-width character also counts as one.
std::size_t DisplayWidth(const std::string& text) {
    // UTF-8 continuation bytes take no column.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string ReportCell::Shown() const {
    switch (kind) {
        case Kind::Integer:
            return std::to_string(value);
        case Kind::Money:
            return MoneyText(value);
        case Kind::Text:
            break;
    }
    return text;
}

void LoadReportTexts(const std::string& home, int language) {
    Language().selectLanguage(home, language);
    Language().loadStationTexts();
}

std::string Caption(std::string_view name) {
    const std::string text = Text(name);
    // Pure ASCII needs no conversion and is returned as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text;
    }
    // A CP1253 character takes at most three bytes in UTF-8; the zero bytes
    // after the text convert to zero bytes and mark its end.
    std::string buffer = text;
    buffer.resize(text.size() * 3 + 1, '\0');
    // When the conversion fails, the unconverted text is returned.
    if (CPConvertBuf("CP1253", "UTF8", buffer.data(), static_cast<std::int32_t>(buffer.size() - 1)) != 0) {
        return text;
    }
    // Cuts at the first zero byte, which ends the converted text.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

void PrintTable(std::ostream& out, const ReportTable& table) {
    std::vector<std::size_t> widths;
    for (const auto& caption : table.captions) {
        widths.push_back(DisplayWidth(caption));
    }
    std::vector<std::vector<std::string>> shown;
    for (const auto& row : table.rows) {
        auto& texts = shown.emplace_back();
        for (std::size_t i = 0; i < row.size(); ++i) {
            texts.push_back(row[i].Shown());
            // A row with more cells than there are captions gets extra columns that start at width
            // 0.
            if (i >= widths.size()) {
                widths.push_back(0);
            }
            widths[i] = std::max(widths[i], DisplayWidth(texts.back()));
        }
    }
    const auto line = [&](const std::vector<std::string>& texts, const std::vector<ReportCell>* cells) {
        std::string text;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // widths[i] is at least the width of every text in its column, so the padding is never
            // negative.
            const std::string padding(widths[i] - DisplayWidth(texts[i]), ' ');
            // Captions are passed with no cells and so are always left-aligned; Integer and Money
            // cells are right-aligned.
            const bool number = cells != nullptr && (*cells)[i].kind != ReportCell::Kind::Text;
            text += (i > 0 ? "  " : "") + (number ? padding + texts[i] : texts[i] + padding);
        }
        // Drops the trailing padding of the last column; a line of only spaces becomes empty,
        // because npos + 1 is 0.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    };
    out << table.title << "\n";
    line(table.captions, nullptr);
    for (std::size_t r = 0; r < shown.size(); ++r) {
        line(shown[r], &table.rows[r]);
    }
}

std::string CsvText(const std::vector<ReportTable>& tables) {
    std::string csv;
    const auto line = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            csv += (i > 0 ? "," : "") + csvField(fields[i]);
        }
        // Lines end in CRLF, including the empty line between tables.
        csv += "\r\n";
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (t > 0) {
            csv += "\r\n";
        }
        // The title is a line of its own with one field, quoted if it needs it.
        line({tables[t].title});
        line(tables[t].captions);
        for (const auto& row : tables[t].rows) {
            std::vector<std::string> fields;
            for (const auto& cell : row) {
                fields.push_back(cell.Shown());
            }
            line(fields);
        }
    }
    return csv;
}

}  // namespace seal::station::reports
