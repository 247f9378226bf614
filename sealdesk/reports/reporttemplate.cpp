/*
 * Fills an HTML report template. Placeholders in square brackets take HTML-escaped values. The
 * part between <!--rows--> and <!--/rows--> is repeated once per row with that row's values, while
 * the rest of the page uses the page values. CaptionValues and RowValues build those value lists
 * from a ReportTable, pairing field names with captions or shown cells by position.
 */
#include "sealdesk/reports/reporttemplate.h"

#include <algorithm>

namespace seal::station::reports {
namespace {

constexpr std::string_view kRowsBegin = "<!--rows-->";
constexpr std::string_view kRowsEnd = "<!--/rows-->";

// One pass over the text: a replaced value is never read again, so a record
// text holding "[name]" stays as it is.
std::string substituted(std::string_view text, const TemplateValues& values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // A '[' with no ']' after it ends the scan, and the rest is copied unchanged.
        const auto open = text.find('[', at);
        const auto close = open == std::string_view::npos ? open : text.find(']', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // A linear search in which the first pair with the name wins. Names match exactly, so "[
        // zno ]" does not match "zno".
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        out.append(text.substr(at, open - at));
        if (value != values.end()) {
            out += HtmlEscaped(value->second);
            at = close + 1;
        } else {
            out += '[';
            at = open + 1;
        }
    }
    return out;
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string FillTemplate(std::string_view page, const TemplateValues& values, const std::vector<TemplateValues>& rows) {
    const auto begin = page.find(kRowsBegin);
    // The end marker is looked for only after the begin marker.
    const auto end = begin == std::string_view::npos ? begin : page.find(kRowsEnd, begin);
    // Without both markers, the whole page is filled with the page values and the rows go unused.
    if (end == std::string_view::npos) {
        return substituted(page, values);
    }
    const std::string_view block = page.substr(begin + kRowsBegin.size(), end - begin - kRowsBegin.size());
    std::string out = substituted(page.substr(0, begin), values);
    // With no rows the block drops out entirely; the markers themselves are never written.
    for (const auto& row : rows) {
        out += substituted(block, row);
    }
    out += substituted(page.substr(end + kRowsEnd.size()), values);
    return out;
}

TemplateValues CaptionValues(const ReportTable& table, const std::vector<std::string>& fields,
                             const std::string& prefix) {
    TemplateValues values;
    // Pairs stop at the shorter of the two lists, and each name gets the prefix: prefix "cap_" and
    // field "zno" give "cap_zno".
    for (std::size_t i = 0; i < fields.size() && i < table.captions.size(); ++i) {
        values.emplace_back(prefix + fields[i], table.captions[i]);
    }
    return values;
}

std::vector<TemplateValues> RowValues(const ReportTable& table, const std::vector<std::string>& fields) {
    std::vector<TemplateValues> rows;
    for (const auto& cells : table.rows) {
        TemplateValues row;
        // Fields beyond a short row, and cells beyond the field list, get no value, so the
        // placeholders of those fields stay as written.
        for (std::size_t i = 0; i < fields.size() && i < cells.size(); ++i) {
            row.emplace_back(fields[i], cells[i].Shown());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace seal::station::reports
