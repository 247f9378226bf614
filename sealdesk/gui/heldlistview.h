#pragma once

// The Operation page's documents held for a person: the journal's entries
// the station could not settle (ID, command, ESD, reason, how long held),
// with "Retry" (tried again now) and "Release" (given up: answered "1", the
// invoice copied to Unsigned). Releasing an entry that may already hold a
// signature asks first, naming the risk. The group shows only while the
// journal holds something.
//
// The rows are read over the journal's own connection: a read of its WAL
// file waits for no worker, so the page reads it on its own thread as it does
// the document lists.

#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/road/signjournal.h"

namespace seal::gui {

class HeldListView final : public QGroupBox {
    Q_OBJECT

public:
    HeldListView(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);
    ~HeldListView() override;

    // Reads the held entries again, keeping the selected one selected.
    void reload();
    void recaption();

    // The selected entry tried again, or given up; the outcome is shown.
    void retrySelected();
    void releaseSelected();

    QTableWidget& table() { return *table_; }
    QPushButton& retryButton() { return *retry_; }
    QPushButton& releaseButton() { return *release_; }

private:
    const station::TJournalEntry* selected() const;
    void showOutcome(const char* key, const char* english, std::int64_t id);

    station::Station& station_;
    station::StationView& ui_;
    std::unique_ptr<station::SignJournal> journal_;
    std::vector<station::TJournalEntry> entries_;
    QTableWidget* table_;
    QPushButton* retry_;
    QPushButton* release_;
};

}  // namespace seal::gui
