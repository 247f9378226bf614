// The report templates: variables replaced and escaped, the row block written
// once per row, and the templates shipped in data/Data/ naming only variables
// the reports give.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/files.h"
#include "sealdesk/reports/ereporttables.h"
#include "sealdesk/reports/finreportsheet.h"
#include "sealdesk/reports/reporttemplate.h"

namespace {

using namespace seal::station::reports;

TEST(ReportTemplateTest, FillsVariablesAndRepeatsTheRowBlock) {
    // name labels a failing case, values fill the page, rows holds one value set per copy of the
    // row block, and filled is the expected output.
    const struct {
        const char* name;
        std::string page;
        TemplateValues values;
        std::vector<TemplateValues> rows;
        std::string filled;
    } cases[] = {
        {"variables", "<h1>[eRptTitle]</h1>[eRptTotalCap]", {{"eRptTitle", "E Report"}, {"eRptTotalCap", "TOTAL"}}, {},
         "<h1>E Report</h1>TOTAL"},
        {"rows in order, the page around them once", "<t>[title]<!--rows--><r>[zno]:[amtA]</r><!--/rows--></t>[title]",
         {{"title", "T"}}, {{{"zno", "0001"}, {"amtA", "1.00"}}, {{"zno", "0002"}, {"amtA", "-2.50"}}},
         "<t>T<r>0001:1.00</r><r>0002:-2.50</r></t>T"},
        {"no rows: no block", "a<!--rows-->[x]<!--/rows-->b", {}, {}, "ab"},
        {"a row sees its own values, not the page's", "<!--rows-->[x][title]<!--/rows-->", {{"title", "T"}},
         {{{"x", "1"}}}, "1[title]"},
        {"record texts are escaped", "<td>[dt]</td>", {{"dt", "<b>\"A&B\" 'x'</b>"}}, {},
         "<td>&lt;b&gt;&quot;A&amp;B&quot; &#39;x&#39;&lt;/b&gt;</td>"},
        {"a value holding a variable stays as it is", "[a][b]", {{"a", "[b]"}, {"b", "B"}}, {}, "[b]B"},
        {"unknown names and lone brackets stay", "[nope] [ ] [a", {{"a", "A"}}, {}, "[nope] [ ] [a"},
        {"a block never closed is plain text", "<!--rows-->[a]", {{"a", "A"}}, {{{"a", "R"}}}, "<!--rows-->A"},
    };
    // Covered cases: a row sees only its own values, so [title] inside the block stays; values are
    // inserted in one pass, so an inserted "[b]" is not replaced again; an unclosed block stays as
    // text while page variables around it are still filled.
    for (const auto& c : cases) {
        EXPECT_EQ(FillTemplate(c.page, c.values, c.rows), c.filled) << c.name;
    }
}

TEST(ReportTemplateTest, TablesGiveCaptionsUnderThePrefixAndCellsUnderTheirFields) {
    // Cents render with two decimals and a sign: -1240 gives "-12.40" and 5 gives "0.05".
    const ReportTable table{"T", {"Z number", "Net amount A"},
                            {{ReportCell::Of("0001"), ReportCell::Cents(-1240)}, {ReportCell::Of("TOTAL"), ReportCell::Cents(5)}}};
    // Caption names are the prefix joined to the field name, e.g. "eRpt" + "zno" gives "eRptzno".
    EXPECT_EQ(CaptionValues(table, {"zno", "amtA"}, "eRpt"),
              (TemplateValues{{"eRptzno", "Z number"}, {"eRptamtA", "Net amount A"}}));
    // One value set per table row, keyed by the bare field name with no prefix.
    const auto rows = RowValues(table, {"zno", "amtA"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (TemplateValues{{"zno", "0001"}, {"amtA", "-12.40"}}));
    EXPECT_EQ(rows[1], (TemplateValues{{"zno", "TOTAL"}, {"amtA", "0.05"}}));
}

// Every [name] of a shipped template is a variable its report gives: a
// misspelt one would print as written.
TEST(ReportTemplateTest, ShippedTemplatesNameOnlyTheReportsVariables) {
    // Three fixed titles, plus each E record field twice: bare for row cells and with the eRpt
    // prefix for captions.
    std::set<std::string> eReport{"eRptTitle", "eTotalRptTitle", "eRptTotalCap"};
    for (const auto& field : ERecordFields()) {
        eReport.insert(field);
        eReport.insert("eRpt" + field);
    }
    std::set<std::string> financial;
    // FinReportFor with empty inputs is used only for the names of the variables it gives.
    for (const auto& [name, value] : FinReportFor({}, {}).Variables()) {
        financial.insert(name);
    }
    const std::pair<const char*, const std::set<std::string>*> templates[] = {
        {"espec.html", &eReport}, {"eTotal.html", &eReport}, {"eFin.html", &financial}};
    for (const auto& [file, known] : templates) {
        // SEAL_DATA_DIR is joined directly to "Data/", so it must end with a path separator.
        const auto page = seal::readFileBytes(std::string(SEAL_DATA_DIR) + "Data/" + file);
        ASSERT_TRUE(page) << file;
        std::set<std::string> used;
        // Only names made of letters are matched, so "[ ]" or names with digits are not checked
        // here.
        const std::regex variable("\\[([A-Za-z]+)\\]");
        for (auto it = std::sregex_iterator(page->begin(), page->end(), variable); it != std::sregex_iterator(); ++it) {
            used.insert((*it)[1]);
            EXPECT_TRUE(known->count((*it)[1])) << file << ": [" << (*it)[1] << "]";
        }
        // At least ten distinct names must be found, so a template that lost most of its variables
        // also fails.
        EXPECT_GE(used.size(), 10u) << file;
    }
}

}  // namespace
