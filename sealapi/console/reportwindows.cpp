/*
 * Builds the e-report and financial-report dialogs around one search panel: the ESD list, four
 * search kinds and their range fields. A Search click turns the panel into a SealReportQuery whose
 * text pointers point into the panel, sends it to the host search and shows the returned grids in
 * read-only tables. The e-report keeps its last result, so Print and Save as can lay out whichever
 * tab is showing as a printout, a PDF or a workbook. The financial report instead can repeat the
 * search with printing on the ESD, and shows the host's message when one comes back.
 */
#include "sealapi/console/reportwindows.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sealapi/console/formkit.h"
#include "sealapi/console/listprintout.h"
#include "sealapi/console/listworkbook.h"
#include "sealapi/console/pluginhost.h"

namespace seal::console {
namespace {

// What both windows ask before a search: the ESD, the kind of search and its range.
class SearchPanel {
public:
    // The fourth kind: "No To No" for the e-report, "Today" for the financial report.
    SearchPanel(QDialog* dialog, QVBoxLayout* layout, const char* fourthKind) {
        // Every widget is parented to the dialog, which deletes them. The panel keeps only raw
        // pointers, so it must not be used after the dialog ends.
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Select ESD"), dialog);
        label->setObjectName(QStringLiteral("lblSelectEsd"));
        serials_ = new QComboBox(dialog);
        serials_->setObjectName(QStringLiteral("cmbEsd"));
        serials_->addItems(RegisteredSerials());
        row->addWidget(label);
        row->addWidget(serials_);
        layout->addLayout(row);
        auto* kinds = new QHBoxLayout;
        // A button's index is the query type it sends: 0 all, 1 Z range, 2 date range, 3 the
        // window's fourth kind. Captions come from the host's texts by these keys.
        const std::array<std::pair<const char*, const char*>, 4> names{{{"rbAll", "seRptSearchTypeAll"},
                                                                         {"rbZToZ", "seRptSearchTypeZ"},
                                                                         {"rbDateToDate", "seRptSearchTypeDate"},
                                                                         {"rbFourth", fourthKind}}};
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            kinds_[i] = new QRadioButton(HostText(names[i].second), dialog);
            kinds_[i]->setObjectName(QString::fromLatin1(names[i].first));
            kinds->addWidget(kinds_[i]);
        }
        // Starting on the first kind means a search made before any choice asks for everything.
        kinds_[0]->setChecked(true);
        layout->addLayout(kinds);
        auto* form = new QFormLayout;
        fromZ_ = AddField(dialog, form, "edtFromZ", "From Z", QStringLiteral("1"));
        toZ_ = AddField(dialog, form, "edtToZ", "To Z", QStringLiteral("1"));
        // The date range starts as today, from midnight to 23:59.
        fromDate_ = addDateTime(dialog, form, "dtpFromDate", "From Date", QTime(0, 0));
        toDate_ = addDateTime(dialog, form, "dtpToDate", "To Date", QTime(23, 59));
        // Only the e-report's fourth kind has signature-number fields. Otherwise fromNo_ and toNo_
        // stay null, and query() sends 1 for both.
        if (std::string(fourthKind) == "seRptSearchTypeNo") {
            fromNo_ = AddField(dialog, form, "edtFromNo", "From No of Signature", QStringLiteral("1"));
            toNo_ = AddField(dialog, form, "edtToNo", "To No of Signature", QStringLiteral("1"));
        }
        layout->addLayout(form);
    }

    QString serial() const { return serials_->currentText(); }

    // The search as asked; the texts it points to live in this panel until the next call.
    SealReportQuery query() {
        // The query keeps c_str pointers into these members, so the next call or the panel's end
        // invalidates an earlier query's texts; callers use the query at once.
        serialText_ = ToLibraryText(serial());
        // Both ends are sent as twelve digits with a two-digit year, in the order year, month,
        // day, hour, minute, second.
        fromText_ = fromDate_->dateTime().toString(QStringLiteral("yyMMddHHmmss")).toStdString();
        toText_ = toDate_->dateTime().toString(QStringLiteral("yyMMddHHmmss")).toStdString();
        SealReportQuery query{};
        query.serial = serialText_.c_str();
        query.type = SEAL_REPORT_ALL;
        // Starts from SEAL_REPORT_ALL and takes the index of the last checked button, so the type
        // follows the radio order above.
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (kinds_[i]->isChecked()) {
                query.type = static_cast<int32_t>(i);
            }
        }
        query.fromZ = NumberOrOne(fromZ_->text());
        query.toZ = NumberOrOne(toZ_->text());
        query.fromNo = fromNo_ != nullptr ? NumberOrOne(fromNo_->text()) : 1;
        query.toNo = toNo_ != nullptr ? NumberOrOne(toNo_->text()) : 1;
        query.fromDate = fromText_.c_str();
        query.toDate = toText_.c_str();
        return query;
    }

private:
    static QDateTimeEdit* addDateTime(QDialog* dialog, QFormLayout* form, const char* name, const char* label,
                                      QTime time) {
        auto* edit = new QDateTimeEdit(QDateTime(QDate::currentDate(), time), dialog);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        auto* caption = new QLabel(QString::fromLatin1(label), dialog);
        caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
        form->addRow(caption, edit);
        return edit;
    }

    QComboBox* serials_;
    std::array<QRadioButton*, 4> kinds_{};
    QLineEdit* fromZ_;
    QLineEdit* toZ_;
    QDateTimeEdit* fromDate_;
    QDateTimeEdit* toDate_;
    QLineEdit* fromNo_ = nullptr;
    QLineEdit* toNo_ = nullptr;
    std::string serialText_;
    std::string fromText_;
    std::string toText_;
};

// Grids are display-only, with no editing and no row-number column.
QTableWidget* addGrid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    return grid;
}

// A named page of the tab widget holding the grid; the page.
QWidget* addPage(QTabWidget* pages, const char* name, const char* caption, QTableWidget* grid) {
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    pages->addTab(page, QString::fromLatin1(caption));
    return page;
}

// The grid's first row as its captions (when it has captions), the rest as text cells.
void fillGrid(QTableWidget* grid, const TextGrid& rows, bool firstRowCaptions) {
    // clear() drops the old items and headers first. With captions and at least one row, row 0
    // becomes the header, so 5 rows give a header and 4 table rows. The column count is the widest
    // row's, and shorter rows leave empty cells.
    grid->clear();
    const qsizetype first = firstRowCaptions && !rows.isEmpty() ? 1 : 0;
    grid->setRowCount(static_cast<int>(rows.size() - first));
    int columns = 0;
    for (const QStringList& row : rows) {
        columns = std::max(columns, static_cast<int>(row.size()));
    }
    grid->setColumnCount(columns);
    if (first == 1) {
        grid->setHorizontalHeaderLabels(rows.front());
    }
    // Without captions the header stays hidden, as in the financial report's grid.
    grid->horizontalHeader()->setVisible(first == 1);
    for (qsizetype r = first; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            grid->setItem(static_cast<int>(r - first), static_cast<int>(c), new QTableWidgetItem(rows[r][c]));
        }
    }
    grid->resizeColumnsToContents();
}

// A list as the window shows it, with what its printout needs.
struct ShownList {
    // Refers into the window's last search, so a ShownList must be used before the next search
    // replaces that search.
    const ReportList& list;
    QString title;
    bool landscape;
};

// Save as: the list as a workbook or as its printout in PDF, by the file's
// suffix (or, without one, by the type chosen), written by the library's rule.
void saveAs(QDialog* dialog, const ShownList& shown) {
    QString type;
    QString file = QFileDialog::getSaveFileName(dialog, dialog->windowTitle(), {},
                                                QStringLiteral("Excel file(*.xlsx);;Pdf file(*.pdf)"), &type);
    if (file.isEmpty()) {
        return;
    }
    // Without a suffix, the chosen filter decides: a name typed as list becomes list.pdf under the
    // Pdf filter and list.xlsx under any other.
    if (QFileInfo(file).suffix().isEmpty()) {
        file += type.startsWith(QLatin1String("Pdf")) ? QStringLiteral(".pdf") : QStringLiteral(".xlsx");
    }
    // The suffix is compared without case. Any suffix other than xlsx or pdf leaves bytes empty,
    // so nothing is saved and the cannot-write message appears.
    const QString suffix = QFileInfo(file).suffix().toLower();
    std::optional<QByteArray> bytes;
    if (suffix == QLatin1String("xlsx")) {
        bytes = WorkbookBytes(shown.title, shown.list);
    } else if (suffix == QLatin1String("pdf")) {
        QTextDocument page;
        FillPrintout(page, shown.title, shown.list);
        bytes = PdfBytes(page, shown.landscape);
    }
    // One message covers both a workbook that could not be built and a save that the library
    // refused or that failed.
    if (!bytes || !SaveFile(file, *bytes)) {
        ShowInfo(dialog, QStringLiteral("Cannot write ") + file);
    }
}

}  // namespace

void RunEReport(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllEReport"));
    PrepareToolDialog(&dialog, HostText("seRptTitle"));
    dialog.resize(900, 600);
    auto* layout = new QVBoxLayout(&dialog);
    SearchPanel panel(&dialog, layout, "seRptSearchTypeNo");
    auto* pages = new QTabWidget(&dialog);
    pages->setObjectName(QStringLiteral("pgcReport"));
    // Both grids are created under the tab widget; adding each to its page's layout moves it into
    // that page.
    QTableWidget* records = addGrid(pages, "grdSpecific");
    QTableWidget* totals = addGrid(pages, "grdTotal");
    addPage(pages, "tsSpecific", "Specific", records);
    QWidget* totalsPage = addPage(pages, "tsTotal", "Total", totals);
    layout->addWidget(pages, 1);
    const std::vector<QPushButton*> actions = AddButtonRow(
        &dialog, layout, {{"btnSearch", "Search"}, {"btnPrint", "Print"}, {"btnSaveAs", "Save as"}},
        {"btnCancel", "Cancel"});
    // Lives for the whole run of exec, and the handlers capture it by reference. Before any search
    // both lists are empty, so Print or Save as then lay out an empty list.
    EReportLists found;  // the last search, as the grids show it
    QObject::connect(actions[0], &QPushButton::clicked, &dialog, [&] {
        // With no registered ESD the combo is empty, so a hint is shown and nothing is sent.
        if (panel.serial().isEmpty()) {
            ShowInfoText(&dialog, "sSelectEsd");
            return;
        }
        // The query's texts are used within this call, while the panel still holds them; the grids
        // then mirror exactly what found holds.
        found = EReport(panel.query());
        fillGrid(records, found.records.rows, true);
        fillGrid(totals, found.totals.rows, true);
    });
    // Print and Save as take the page shown: the record list, wide and so on a
    // landscape page, or the totals per Z.
    const auto shown = [&]() -> ShownList {
        // The tab shown picks the list: the totals on the Total page, the records on any other.
        // Only the records go on a landscape page.
        const bool onTotals = pages->currentWidget() == totalsPage;
        return {onTotals ? found.totals : found.records, HostText(onTotals ? "seTotalRptTitle" : "seRptTitle"),
                !onTotals};
    };
    QObject::connect(actions[1], &QPushButton::clicked, &dialog, [&] {
        const ShownList list = shown();
        QTextDocument page;
        FillPrintout(page, list.title, list.list);
        PrintWithPreview(page, list.landscape, &dialog);
    });
    QObject::connect(actions[2], &QPushButton::clicked, &dialog, [&] { saveAs(&dialog, shown()); });
    Localize(&dialog, "DllEReport");
    dialog.exec();
}

void RunFinancialReport(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllFinReport"));
    PrepareToolDialog(&dialog, QStringLiteral("Financial Report"));
    dialog.resize(500, 600);
    auto* layout = new QVBoxLayout(&dialog);
    SearchPanel panel(&dialog, layout, "seRptSearchTypeToday");
    QTableWidget* report = addGrid(&dialog, "grdReport");
    layout->addWidget(report, 1);
    const std::vector<QPushButton*> actions = AddButtonRow(
        &dialog, layout, {{"btnSearch", "Search"}, {"btnPrintOnEsd", "Print on ESD"}}, {"btnCancel", "Cancel"});
    QPushButton* search = actions[0];
    QPushButton* print = actions[1];
    // Searches, and with onEsd prints what it found on the ESD: a print never
    // sends a report other than the one the fields ask for now.
    const auto run = [&](bool onEsd) {
        if (panel.serial().isEmpty()) {
            ShowInfoText(&dialog, "sSelectEsd");
            return;
        }
        int result = 0;
        // With onEsd the host also prints on the ESD. The result code is not used here; the grid
        // is refilled either way.
        const ReportGrids grids = FinReport(panel.query(), onEsd, &result);
        fillGrid(report, grids.first, false);
        // The host's message is the first cell of the second grid; an empty grid or an empty first
        // row shows nothing.
        if (!grids.second.isEmpty() && !grids.second.front().isEmpty()) {
            ShowInfo(&dialog, grids.second.front().front());
        }
    };
    QObject::connect(search, &QPushButton::clicked, &dialog, [&] { run(false); });
    QObject::connect(print, &QPushButton::clicked, &dialog, [&] { run(true); });
    Localize(&dialog, "DllFinReport");
    dialog.exec();
}

}  // namespace seal::console
