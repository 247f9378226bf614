/*
 * Shows the journal's held entries in a table and lets a person retry or release the selected one.
 * reload() reads the held entries from the view's own SignJournal into entries_ and rebuilds each
 * row from them. selected() maps the table's selected row back into entries_, and every action and
 * button state goes through it. Retry and Release pass the entry's id to the Station, show the
 * outcome through the StationView, then call reload() so the table matches the journal again.
 */
#include "sealdesk/gui/heldlistview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

// The column captions: their keys in the Operation section and English texts.
constexpr const char* kColumns[][2] = {
    {"sHeldId", "ID"},         {"sHeldCommand", "Command"}, {"sHeldEsd", "ESD"},
    {"sHeldReason", "Reason"}, {"sHeldAge", "Held For"},
};

// Index into kColumns and into the cells built in reload(): column 3 is "Reason".
constexpr int kReasonColumn = 3;

// Starts from the English text and hands it to the language's Operation section lookup under the
// key, then returns whatever text results.
std::string operationText(const char* key, const char* english) {
    std::string text = english;
    Language().loadSectionText("Operation", key, text);
    return text;
}

// How long the entry has been held, as hours and minutes ("51:07").
QString heldFor(std::int64_t since) {
    // Whole minutes since the held time, clamped at 0 so a time in the future shows "0:00".
    // Example: held 3,727 seconds ago gives 62 minutes, shown as "1:02".
    const std::int64_t minutes = std::max<std::int64_t>(0, (std::time(nullptr) - since) / 60);
    return QString("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
}

}  // namespace

HeldListView::HeldListView(station::Station& station, station::StationView& ui, QWidget* parent)
    : QGroupBox("Held Documents", parent),
      station_(station),
      ui_(ui),
      journal_(std::make_unique<station::SignJournal>(station.home())),
      table_(new QTableWidget),
      retry_(new QPushButton("Retry")),
      release_(new QPushButton("Release")) {
    setObjectName("gbHeld");
    table_->setObjectName("tblHeld");
    retry_->setObjectName("btnRetryHeld");
    release_->setObjectName("btnReleaseHeld");
    // One column per caption pair in kColumns, so the table and the caption list cannot differ in
    // length.
    table_->setColumnCount(static_cast<int>(std::size(kColumns)));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // The reason is what a person reads: it takes the room the short columns leave.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the blanket ResizeToContents so that only the reason column stretches.
    table_->horizontalHeader()->setSectionResizeMode(kReasonColumn, QHeaderView::Stretch);
    connect(retry_, &QPushButton::clicked, this, &HeldListView::retrySelected);
    connect(release_, &QPushButton::clicked, this, &HeldListView::releaseSelected);
    // Both buttons act on one selected entry, so they are enabled only while selected() finds one.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        retry_->setEnabled(selected() != nullptr);
        release_->setEnabled(selected() != nullptr);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(release_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    // Captions first, then rows: reload() also sets the buttons' state and hides the whole group
    // when nothing is held.
    recaption();
    reload();
}

HeldListView::~HeldListView() = default;

void HeldListView::recaption() {
    QStringList captions;
    for (const auto& [key, english] : kColumns) {
        captions << DisplayText(operationText(key, english));
    }
    table_->setHorizontalHeaderLabels(captions);
}

// The view's own SignJournal supplies the rows, so what is shown is exactly what Held() returns at
// the moment of the call.
void HeldListView::reload() {
    const station::TJournalEntry* before = selected();
    // The id is copied now because the pointer points into the old entries_, which the next line
    // replaces. An id of 0 means nothing was selected.
    const std::int64_t keep = before != nullptr ? before->id : 0;
    entries_ = journal_->Held();
    table_->setRowCount(static_cast<int>(entries_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto& entry = entries_[static_cast<std::size_t>(row)];
        // Same order as kColumns. The command shows only its file name, for example
        // "/opt/pos/print" shows as "print".
        const QString cells[] = {QString::number(entry.id),
                                 DisplayText(std::filesystem::path(entry.command).filename().string()),
                                 DisplayText(entry.esdNo), DisplayText(entry.heldReason), heldFor(entry.heldSince)};
        for (int column = 0; column < table_->columnCount(); ++column) {
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        // The reason column can be wider than the view, so its full text is also given as a
        // tooltip.
        table_->item(row, kReasonColumn)->setToolTip(cells[kReasonColumn]);
        if (entry.id == keep) {
            table_->selectRow(row);
        }
    }
    // The kept entry may have left the journal, or may now sit on another row. In that case no row
    // stays selected.
    if (selected() == nullptr) {
        table_->clearSelection();
    }
    retry_->setEnabled(selected() != nullptr);
    release_->setEnabled(selected() != nullptr);
    setVisible(!entries_.empty());
}

// Uses the first selected row, and returns null when that row lies past entries_. The pointer is
// valid only until the next reload().
const station::TJournalEntry* HeldListView::selected() const {
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.front().row() >= static_cast<int>(entries_.size())) {
        return nullptr;
    }
    return &entries_[static_cast<std::size_t>(rows.front().row())];
}

void HeldListView::showOutcome(const char* key, const char* english, std::int64_t id) {
    // WithNumbers puts the id where the text has %d. The false asks for a message that does not
    // close by itself.
    ui_.showInfo(WithNumbers(operationText(key, english), {std::to_string(id)}), false);
}

void HeldListView::retrySelected() {
    const station::TJournalEntry* entry = selected();
    if (entry == nullptr) {
        return;
    }
    // The id is copied because the later calls must not rely on the pointer into entries_, which
    // reload() replaces.
    const std::int64_t id = entry->id;
    if (station_.retryHeld(id)) {
        showOutcome("sHeldRetrying", "Entry %d is being tried again.", id);
    } else {
        showOutcome("sHeldNotHeld", "Entry %d is no longer held.", id);
    }
    // Reloads after either outcome, so an entry that is no longer held disappears from the table.
    reload();
}

void HeldListView::releaseSelected() {
    const station::TJournalEntry* entry = selected();
    if (entry == nullptr) {
        return;
    }
    const std::int64_t id = entry->id;
    // A document that reached the ESD without its signature being read back
    // may be signed there; only a person who knows it was not may give it up.
    const bool maySignTwice = entry->state == station::JournalState::Signing;
    if (maySignTwice) {
        const std::string risk = WithNumbers(
            operationText("sHeldReleaseRisk",
                          "Entry %d reached the ESD and the ESD's record of it could not be read back. If the ESD "
                          "did sign it, answering \"1\" lets the business program sign it again: twice. Release it "
                          "only if you know the ESD did not sign it. Release it?"),
            {std::to_string(id)});
        // Answering No leaves the entry held and skips the reload.
        if (!ui_.askYesNo(station::Question::Other, risk, Text("sConfirm"))) {
            return;
        }
    }
    // maySignTwice tells the station whether the person has already accepted the double-sign risk.
    switch (station_.releaseHeld(id, "window", maySignTwice)) {
        case station::ReleaseOutcome::Released:
            showOutcome("sHeldReleased", "Entry %d released.", id);
            break;
        case station::ReleaseOutcome::NeedsConfirmation:
            showOutcome("sHeldNotConfirmed", "Entry %d may already hold a signature: it was not released.", id);
            break;
        case station::ReleaseOutcome::NotHeld:
            showOutcome("sHeldNotHeld", "Entry %d is no longer held.", id);
            break;
        case station::ReleaseOutcome::Busy:
            showOutcome("sHeldBusy", "Entry %d is being settled right now: try again.", id);
            break;
        case station::ReleaseOutcome::SignedByEsd:
            showOutcome("sHeldSignedByEsd",
                        "The ESD signed entry %d: its records are filed as soon as the cause (for example a full "
                        "disk) is fixed. Use Retry.",
                        id);
            break;
    }
    // Every outcome ends in a reload, so the rows and buttons follow the journal's new state.
    reload();
}

}  // namespace seal::gui
