#pragma once

// The parts both pages of the sign-rules window build from: named widgets (the
// language layer finds their captions by name), read-only cells, grids of one
// selected row, headers and choices from named texts, rows of buttons.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <initializer_list>
#include <span>

#include "sealdesk/core/stationview.h"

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

struct RowButton {
    const char* name;
    const char* caption;
    std::function<void()> action;
};
// Buttons side by side, left-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<RowButton> buttons);

}  // namespace seal::gui
