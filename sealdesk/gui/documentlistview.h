#pragma once

// One of the Operation page's two lists (signed documents, unsigned
// documents) with its pop-up menu: "Preview" opens the row's document,
// "Reprint" prints it, "Delete selected record" and "Delete all record" ask
// first (nothing is asked of an empty list). The rows are the engine's; the
// list reads them again whenever they have changed.

#include <QAction>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sealdesk/core/dm.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"

namespace seal::gui {

class DocumentListView final : public QTableWidget {
    Q_OBJECT

public:
    // prefix names the menu's entries for their captions ("Signed", "Unsigned").
    DocumentListView(station::DocumentList list, const QString& prefix, station::Station& station,
                     station::StationView& ui, QWidget* parent = nullptr);

    // Reads the rows again when they changed since the last reading.
    void reload(bool force = false);
    void recaption();

    void preview();
    void reprint();
    void deleteSelected();
    void deleteAll();

    QAction& previewAction() { return *preview_; }
    QAction& reprintAction() { return *reprint_; }
    QAction& deleteSelectedAction() { return *deleteSelected_; }
    QAction& deleteAllAction() { return *deleteAll_; }

private:
    // The selected row's document, or nothing; "File %s not exist." when it is gone.
    std::string selectedExistingDocument();
    bool confirmed(const std::string& question);

    station::DocumentList list_;
    station::Station& station_;
    station::StationView& ui_;
    std::vector<station::TDocumentRow> rows_;
    std::pair<std::int64_t, std::int64_t> stamp_{-1, -1};
    QAction* preview_;
    QAction* reprint_;
    QAction* deleteSelected_;
    QAction* deleteAll_;
};

}  // namespace seal::gui
