#pragma once

// Reading back a written workbook (.xlsx) the way a person's spreadsheet would
// see it: a member of the zip read with unzip, a cell of a sheet's XML.

#include <string>

namespace seal::test {

// The member's bytes; empty when the file is no zip or lacks it.
std::string ZipMember(const std::string& zip, const std::string& member);

// True when the sheet's cell (as "B3") holds a number (not a shared string) of the given value.
bool IsNumberCell(const std::string& sheetXml, const std::string& cell, const std::string& value);

}  // namespace seal::test
