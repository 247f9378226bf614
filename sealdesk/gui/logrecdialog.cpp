/*
 * Searches the station's log records and lists them in a three-column grid (id, time, log text).
 * The Find button and Enter in the search field both run find(), which asks TDataMod for matching
 * records and rebuilds every row. The constructor runs find() once, so the window opens already
 * showing the rows for an empty search.
 */
#include "sealdesk/gui/logrecdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {

LogRecDialog::LogRecDialog(station::TDataMod& stationData, const std::string& home, QWidget* parent)
    : QDialog(parent), data_(stationData), search_(new QLineEdit), grid_(new QTableWidget(0, 3)) {
    setWindowTitle("Log Record");
    auto* label = new QLabel("Search Log");
    label->setObjectName("lblSearchLog");
    label->setBuddy(search_);
    search_->setObjectName("edtSearchLog");
    auto* findButton = new QPushButton("Find");
    findButton->setObjectName("btnFind");
    // As the default button, Find is also what Enter triggers in the dialog.
    findButton->setDefault(true);
    auto* close = new QPushButton("Close");
    close->setObjectName("btnClose");
    connect(findButton, &QPushButton::clicked, this, &LogRecDialog::find);
    connect(search_, &QLineEdit::returnPressed, this, &LogRecDialog::find);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    grid_->setObjectName("grdLogRec");
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    // The log text, the last column, takes the remaining width. find() sizes the first two columns
    // to their contents.
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(label);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(findButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(760, 480);
    LocalizeWindow(*this, "LogRec", home);
    // The header captions come from the Text lookups under the LogRec resource keys, in the same
    // order as the columns find() fills.
    grid_->setHorizontalHeaderLabels({DisplayText(Text("ResLogRecId")), DisplayText(Text("ResLogRecDt")),
                                      DisplayText(Text("ResLogRecsLog"))});
    find();
}

void LogRecDialog::find() {
    // The search text is converted to the station's text form before the query, and each record's
    // date and log text are converted back for display.
    const auto rows = data_.SearchLogRecords(StationText(search_->text()));
    // Resetting the row count drops the rows of the previous search that lie past the new count.
    // Every remaining cell is replaced by a new item.
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const auto& record = rows[static_cast<std::size_t>(row)];
        grid_->setItem(row, 0, new QTableWidgetItem(QString::number(record.Id)));
        grid_->setItem(row, 1, new QTableWidgetItem(DisplayText(record.dt)));
        grid_->setItem(row, 2, new QTableWidgetItem(DisplayText(record.sLog)));
    }
    grid_->resizeColumnToContents(0);
    grid_->resizeColumnToContents(1);
}

}  // namespace seal::gui
