#pragma once

// The station's texts are bytes: the language files' texts in the file's own
// code page (the Greek file is CP1253), file names and most log lines UTF-8.
// A window shows them as Unicode: bytes that are valid UTF-8 are read as such,
// anything else as CP1253, the code page of the station's Greek texts.

#include <QString>

#include <string>
#include <string_view>

namespace seal::gui {

QString DisplayText(std::string_view bytes);

// A text a person typed, as the station's bytes (UTF-8).
std::string StationText(const QString& text);

// A text a person typed, in CP1253, the code page of what the ESD prints
// (header lines) and of the documents the sign rules are matched in (keys,
// signal, delimiters); a character the code page lacks becomes '?'.
std::string Cp1253Text(const QString& text);

}  // namespace seal::gui
