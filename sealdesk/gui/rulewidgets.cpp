/*
 * Builds the small pieces of the sign-rules pages: grids, read-only cells, headers and combo
 * captions from the language's named texts, rows of buttons, and the delete question. Captions go
 * through Text and DisplayText, so calling SetHeaders or FillCaptions again after a language
 * change recaptions a widget in place.
 */
#include "sealdesk/gui/rulewidgets.h"

#include <QHeaderView>
#include <QStringList>

#include <string>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {

bool AskDeleteRecord(station::StationView& ui) {
    std::string question = "Delete record?";
    // The English text is the starting value handed to loadSectionText, which may replace it with
    // the SignRules section's sDeleteRecord.
    Language().loadSectionText(kSignRulesForm, "sDeleteRecord", question);
    return ui.askYesNo(station::Question::Other, question, Text("sConfirm"));
}

QTableWidget* RuleGrid(const char* name) {
    auto* table = Named(new QTableWidget, name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Only the editable flag is cleared, so the cell can still be selected and made current.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void SetHeaders(QTableWidget& table, std::initializer_list<const char*> names) {
    QStringList captions;
    for (const char* name : names) {
        captions << DisplayText(Text(name));
    }
    // The column count follows the number of names, so a grid's columns are set here and not by
    // the caller.
    table.setColumnCount(static_cast<int>(captions.size()));
    table.setHorizontalHeaderLabels(captions);
}

void FillCaptions(QComboBox& choice, std::span<const char* const> names) {
    // The index is saved before clear() drops it, so a recaption keeps the same choice selected.
    const int current = choice.currentIndex();
    choice.clear();
    for (const char* name : names) {
        choice.addItem(DisplayText(Text(name)));
    }
    choice.setCurrentIndex(current);
}

QHBoxLayout* ButtonRow(std::initializer_list<RowButton> buttons) {
    auto* row = new QHBoxLayout;
    for (const auto& rowButton : buttons) {
        auto* pressed = NamedButton(rowButton.name, rowButton.caption);
        // The button is the connection's context, so its action is dropped together with the
        // button.
        QObject::connect(pressed, &QPushButton::clicked, pressed, rowButton.action);
        row->addWidget(pressed);
    }
    row->addStretch();
    return row;
}

}  // namespace seal::gui
