/*
 * A table widget that lists the engine's signed or unsigned documents. reload compares the
 * engine's stamp for the list with the one last read, and refills only when the stamp has changed
 * or the reload is forced. rows_ keeps the engine's rows, so a table row maps back to its document
 * name and id. The context-menu actions work on the current row: preview and reprint first check
 * that the file still exists, and the deletes ask a yes/no question through the station view and
 * then force a reload.
 */
#include "sealdesk/gui/documentlistview.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QProcess>
#include <QUrl>

#include <filesystem>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

// The named texts of the lists' column captions, in column order.
std::vector<const char*> captionNames(station::DocumentList list) {
    // Any list other than Signed gets the unsigned captions. Both sets have five names, which sets
    // the column count.
    if (list == station::DocumentList::Signed) {
        return {"ResSignedListsignNo", "ResSignedListsignDate", "ResSignedListsignTime", "ResSignedListsignature",
                "ResSignedListdocName"};
    }
    return {"ResUnsignedListunsignedNo", "ResUnsignedListDt", "ResUnsignedListReason", "ResUnsignedListdocName",
            "ResUnsignedListcmdName"};
}

}  // namespace

DocumentListView::DocumentListView(station::DocumentList list, const QString& prefix, station::Station& station,
                                   station::StationView& ui, QWidget* parent)
    : QTableWidget(parent),
      list_(list),
      station_(station),
      ui_(ui),
      preview_(new QAction("Preview", this)),
      reprint_(new QAction("Reprint", this)),
      deleteSelected_(new QAction("Delete selected record", this)),
      deleteAll_(new QAction("Delete all record", this)) {
    // Object names are built from the prefix; "Signed", for example, gives "tblSigned" and
    // "miSignedPreview".
    setObjectName("tbl" + prefix);
    preview_->setObjectName("mi" + prefix + "Preview");
    reprint_->setObjectName("mi" + prefix + "Reprint");
    deleteSelected_->setObjectName("mi" + prefix + "DeleteSelected");
    deleteAll_->setObjectName("mi" + prefix + "DeleteAll");
    connect(preview_, &QAction::triggered, this, &DocumentListView::preview);
    connect(reprint_, &QAction::triggered, this, &DocumentListView::reprint);
    connect(deleteSelected_, &QAction::triggered, this, &DocumentListView::deleteSelected);
    connect(deleteAll_, &QAction::triggered, this, &DocumentListView::deleteAll);
    addActions({preview_, reprint_, deleteSelected_, deleteAll_});
    // With ActionsContextMenu, the actions added above make up the right-click menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setColumnCount(static_cast<int>(captionNames(list_).size()));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // The row height follows the font, with 6 pixels added.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    recaption();
    reload(true);
}

void DocumentListView::recaption() {
    QStringList captions;
    for (const char* name : captionNames(list_)) {
        captions << DisplayText(Text(name));
    }
    setHorizontalHeaderLabels(captions);
}

void DocumentListView::reload(bool force) {
    const auto stamp = station_.data().DocumentListStamp(list_);
    // An unforced call does nothing while the engine's stamp equals the one read last.
    if (!force && stamp == stamp_) {
        return;
    }
    stamp_ = stamp;
    rows_ = station_.data().ListDocuments(list_);
    setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const auto& values = rows_[static_cast<std::size_t>(row)].values;
        // Rows with fewer values than columns leave the rest of their cells empty, and values
        // beyond the columns are dropped.
        for (int column = 0; column < columnCount() && column < static_cast<int>(values.size()); ++column) {
            auto* item = new QTableWidgetItem(DisplayText(values[static_cast<std::size_t>(column)]));
            item->setToolTip(item->text());  // long document paths are cut in the column
            setItem(row, column, item);
        }
    }
    resizeColumnsToContents();
}

std::string DocumentListView::selectedExistingDocument() {
    const int row = currentRow();
    // currentRow is -1 when no row is current; the bound also guards against a row index beyond
    // rows_.
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return {};
    }
    const std::string& document = rows_[static_cast<std::size_t>(row)].docName;
    std::error_code error;
    // A path that is missing, is not a regular file, or cannot be checked counts as gone. The
    // "sFileNotExist" text with the path is shown, with appearpopupmenu passed to showInfo.
    if (!std::filesystem::is_regular_file(document, error)) {
        ui_.showInfo(TextWith("sFileNotExist", document), station_.config().appearpopupmenu);
        return {};
    }
    return document;
}

void DocumentListView::preview() {
    const std::string document = selectedExistingDocument();
    if (!document.empty()) {
        // Opens the file with the desktop's default program for its type.
        QDesktopServices::openUrl(QUrl::fromLocalFile(DisplayText(document)));
    }
}

void DocumentListView::reprint() {
    const std::string document = selectedExistingDocument();
    if (!document.empty()) {
        // The print spooler's own command prints a file as the desktop's print action would.
        QProcess::startDetached("lp", {"--", DisplayText(document)});
    }
}

bool DocumentListView::confirmed(const std::string& question) {
    return ui_.askYesNo(station::Question::Other, question, Text("sConfirm"));
}

void DocumentListView::deleteSelected() {
    const int row = currentRow();
    if (rows_.empty() || row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // The English question is kept unless loadSectionText supplies a text for sDeleteSelRecord
    // from the Operation section.
    std::string question = "Are you sure to delete selected record?";
    Language().loadSectionText("Operation", "sDeleteSelRecord", question);
    if (confirmed(question)) {
        // Deletes by the row's engine id, not by its place in the table.
        station_.data().DeleteDocument(list_, rows_[static_cast<std::size_t>(row)].id);
        reload(true);
    }
}

void DocumentListView::deleteAll() {
    // An unforced reload first, so the empty check and the question use the engine's current rows.
    reload();
    if (rows_.empty()) {
        return;
    }
    if (confirmed(Text("sDeleteAllRecord"))) {
        station_.data().DeleteAllDocuments(list_);
        reload(true);
    }
}

}  // namespace seal::gui
