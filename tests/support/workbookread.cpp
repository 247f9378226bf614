/*
 * Reads a workbook back through the system's unzip tool and checks single cells of a sheet's XML
 * with a regular expression.
 */
#include "tests/support/workbookread.h"

#include <cstdio>
#include <regex>

namespace seal::test {

std::string ZipMember(const std::string& zip, const std::string& member) {
    std::string text;
    // unzip -p writes the member to the pipe and its errors go to /dev/null, so a missing member
    // or a file that is not a zip gives an empty text.
    if (FILE* pipe = ::popen(("unzip -p '" + zip + "' " + member + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return text;
}

bool IsNumberCell(const std::string& sheetXml, const std::string& cell, const std::string& value) {
    // An optional style attribute is allowed, but no type attribute, so a shared-string cell with
    // t="s" does not match.
    return std::regex_search(sheetXml, std::regex("<c r=\"" + cell + "\"( s=\"[0-9]+\")?><v>" + value + "</v></c>"));
}

}  // namespace seal::test
