/*
 * Writes each column's width and visual place to an INI section as "<field>.Width" and
 * "<field>.Position", and reads them back onto a table. Only the first columns that both the table
 * and the field list have are touched. Extra fields, or extra table columns, are left alone.
 */
#include "sealdesk/gui/columnlayout.h"

#include <QHeaderView>

#include <algorithm>

namespace seal::gui {

void RestoreColumnLayout(QTableWidget& table, const IniFile& file, const std::string& section,
                         const std::vector<std::string>& fields) {
    QHeaderView& header = *table.horizontalHeader();
    const int columns = std::min(table.columnCount(), static_cast<int>(fields.size()));
    for (int column = 0; column < columns; ++column) {
        const std::string& field = fields[static_cast<std::size_t>(column)];
        const long long width = file.readInt(section, field + ".Width", 0);
        // Widths outside 1 to 2000 pixels are ignored, and so is the default 0 for a missing key.
        if (width > 0 && width <= 2000) {
            table.setColumnWidth(column, static_cast<int>(width));
        }
    }
    // Places in order of the wanted place, so that each move keeps the ones made before.
    for (int place = 0; place < columns; ++place) {
        for (int column = 0; column < columns; ++column) {
            // A missing position reads as -1 and matches no place. Example: with b saved at 0 and
            // a at 1, place 0 first moves b to the front, then place 1 puts a right after it. Two
            // fields saved at the same place are both moved there, and the later one ends up in
            // it.
            if (file.readInt(section, fields[static_cast<std::size_t>(column)] + ".Position", -1) == place) {
                header.moveSection(header.visualIndex(column), place);
            }
        }
    }
}

void SaveColumnLayout(const QTableWidget& table, const IniFile& file, const std::string& section,
                      const std::vector<std::string>& fields) {
    const QHeaderView& header = *table.horizontalHeader();
    const int columns = std::min(table.columnCount(), static_cast<int>(fields.size()));
    for (int column = 0; column < columns; ++column) {
        const std::string& field = fields[static_cast<std::size_t>(column)];
        file.writeInt(section, field + ".Width", table.columnWidth(column));
        // The place saved is the column's visual index, the one the person sees after dragging.
        file.writeInt(section, field + ".Position", header.visualIndex(column));
    }
}

}  // namespace seal::gui
