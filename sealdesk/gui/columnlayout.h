#pragma once

// A list's column layout kept in an INI file between runs: per column, named
// by its field, its width and its place ("<field>.Width", "<field>.Position").

#include <QTableWidget>

#include <string>
#include <vector>

#include "platform/ini.h"

namespace seal::gui {

// fields name the table's columns in their built-in order. Values that are
// missing or out of range leave the column as it is.
void RestoreColumnLayout(QTableWidget& table, const IniFile& file, const std::string& section,
                         const std::vector<std::string>& fields);
void SaveColumnLayout(const QTableWidget& table, const IniFile& file, const std::string& section,
                      const std::vector<std::string>& fields);

}  // namespace seal::gui
