#pragma once

// The parts both pages of the sign-rules window build from: named widgets (the
// language layer finds their captions by name), read-only cells, grids of one
// selected row, headers and choices from named texts, rows of buttons, and
// what Apply and the Add and Delete buttons do to the stored rules.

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
#include <string>
#include <vector>

#include "sealdesk/core/station.h"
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

// Where a page's rules are stored and how they are read again: the pages
// differ only in their tables, in which of its rules the station reads again
// and in their own store of the typed fields and reload.
struct RuleStore {
    station::Station& station;
    station::StationView& ui;
    const char* typeTable;  // a row per document type
    const char* keyTable;   // the types' key rows
    void (station::Station::*reloadStation)();
    std::function<void()> storeTyped;  // the selected type's fields as typed
    // The page's rules read again, the type dtid and its key itemid (0: none) selected.
    std::function<void(std::int64_t dtid, std::int64_t itemid)> reloadPage;
};

// Apply: the typed fields stored, the rules read again by the station and the page, the same type selected.
template <class Rule>
void ApplyRules(const RuleStore& store, const Rule* rule) {
    const std::int64_t dtid = rule != nullptr ? rule->dtid : 0;
    store.storeTyped();
    (store.station.*store.reloadStation)();
    store.reloadPage(dtid, 0);
}

// Delete of a document type: asked first ("Delete record?"), then gone from the store, the station and the page.
template <class Rule>
void DeleteDocumentType(const RuleStore& store, const Rule* rule) {
    if (rule != nullptr && AskDeleteRecord(store.ui)) {
        store.station.data().DeleteRuleRow(store.typeTable, rule->dtid, 0);
        (store.station.*store.reloadStation)();
        store.reloadPage(0, 0);
    }
}

// Add of a key to the selected type, with these values; the fields typed so far
// are stored first, so they stay when the page reads the row again. False
// without a selected type.
template <class Rule>
bool AddKeyRow(const RuleStore& store, const Rule* rule, station::TRowValues values) {
    if (rule == nullptr) {
        return false;
    }
    const std::int64_t dtid = rule->dtid;
    store.storeTyped();
    values["dtid"] = std::to_string(dtid);
    const std::int64_t itemid = store.station.data().InsertRuleRow(store.keyTable, values);
    store.reloadPage(dtid, itemid);
    return true;
}

// Delete of the selected type's key on this row of the key grid; nothing without a type or such a row.
template <class Rule>
void DeleteKeyRow(const RuleStore& store, const Rule* rule, int row) {
    if (rule == nullptr || row < 0 || row >= static_cast<int>(rule->items.size())) {
        return;
    }
    const std::int64_t dtid = rule->dtid;
    const std::int64_t itemid = rule->items[static_cast<std::size_t>(row)].itemid;
    store.storeTyped();
    store.station.data().DeleteRuleRow(store.keyTable, dtid, itemid);
    store.reloadPage(dtid, 0);
}

}  // namespace seal::gui
