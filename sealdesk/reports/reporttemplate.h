#pragma once

// The report templates of the station's Data folder: HTML pages whose report
// variables, written [name], are replaced by their texts, and whose one row
// block, between <!--rows--> and <!--/rows-->, is written once per row of
// the list with that row's variables. Every text is HTML-escaped: record
// texts come from files. A variable the template names but the report does
// not give stays as written, so a misspelt name shows on the page.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sealdesk/reports/reporttable.h"

namespace seal::station::reports {

using TemplateValues = std::vector<std::pair<std::string, std::string>>;

std::string FillTemplate(std::string_view page, const TemplateValues& values, const std::vector<TemplateValues>& rows);

// &, <, >, " and ' as entities.
std::string HtmlEscaped(std::string_view text);

// A list as template values: the captions as prefix + field name, and per row
// the cells under their field names. fields name the table's columns in order.
TemplateValues CaptionValues(const ReportTable& table, const std::vector<std::string>& fields,
                             const std::string& prefix);
std::vector<TemplateValues> RowValues(const ReportTable& table, const std::vector<std::string>& fields);

}  // namespace seal::station::reports
