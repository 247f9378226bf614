#pragma once

// The parts both pages of the sign-rules window build from: named widgets (the
// language layer finds their captions by name), read-only cells, grids of one
// selected row, headers and choices from named texts, rows of buttons.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <QSignalBlocker>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {

// The language section of the sign-rules window.
inline constexpr const char* kSignRulesForm = "SignRules";

// "Delete record?" asked through the station's view; true for yes.
bool AskDeleteRecord(station::StationView& ui);

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

inline QLabel* NamedLabel(const char* name, const char* caption) { return Named(new QLabel(caption), name); }
inline QPushButton* NamedButton(const char* name, const char* caption) {
    return Named(new QPushButton(caption), name);
}

// A table whose rows are selected whole, one at a time.
QTableWidget* RuleGrid(const char* name);
QTableWidgetItem* ReadOnlyItem(const QString& text);
// The column headers from named texts of the current language.
void SetHeaders(QTableWidget& table, std::initializer_list<const char*> names);
// The choice's items from named texts, keeping the current index.
void FillCaptions(QComboBox& choice, std::span<const char* const> names);

// The grid of rules (dtid, DocType) filled without telling its listeners,
// the row of selectDtid selected (the first row when no rule has it).
template <class Rule>
void FillRuleGrid(QTableWidget& grid, const std::vector<Rule>& rules, std::int64_t selectDtid) {
    const QSignalBlocker quiet(&grid);
    grid.setRowCount(static_cast<int>(rules.size()));
    int select = rules.empty() ? -1 : 0;
    for (int row = 0; row < static_cast<int>(rules.size()); ++row) {
        const auto& rule = rules[static_cast<std::size_t>(row)];
        grid.setItem(row, 0, ReadOnlyItem(QString::number(rule.dtid)));
        grid.setItem(row, 1, ReadOnlyItem(DisplayText(rule.DocType)));
        if (rule.dtid == selectDtid) {
            select = row;
        }
    }
    grid.setCurrentCell(select, 1);
    grid.resizeColumnToContents(0);
}

// The rule of the grid's current row; null when no row is current.
template <class Rule>
const Rule* CurrentRule(const QTableWidget& grid, const std::vector<Rule>& rules) {
    const int row = grid.currentRow();
    return row >= 0 && row < static_cast<int>(rules.size()) ? &rules[static_cast<std::size_t>(row)] : nullptr;
}

struct RowButton {
    const char* name;
    const char* caption;
    std::function<void()> action;
};
// Buttons side by side, left-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<RowButton> buttons);

}  // namespace seal::gui
