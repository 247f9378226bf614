/*
 * The E Report dialog searches the selected ESD's records. The search covers all records, a Z
 * range, a date-and-time range or a signature-number range. search runs SearchEReport in the
 * background into list_, then fills two grids: one row per record, and per-Z totals with a bold
 * last row. Print, template editing and Save as all work on the page shown. Print and PDF fill an
 * HTML template with the table's captions and rows, and Excel writes the table itself. Column
 * widths and places are read from eRptGrid.ini when the window opens and written back in done
 * whenever it closes.
 */
#include "sealdesk/gui/ereportwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <limits>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/ini.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/columnlayout.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/reportprint.h"
#include "sealdesk/gui/reportwindowparts.h"
#include "sealdesk/reports/ereporttables.h"
#include "sealdesk/reports/reporttemplate.h"
#include "sealdesk/reports/xlsxreport.h"

namespace seal::gui {
namespace {

namespace reports = station::reports;

constexpr const char* kRecordSection = "cxeFile";
constexpr const char* kTotalSection = "cxeTotal";

// An empty read-only grid with the table's captions, whole-row selection and columns the person
// can drag to new places.
QTableWidget* newGrid(const char* name, const reports::ReportTable& columns) {
    auto* grid = new QTableWidget(0, static_cast<int>(columns.captions.size()));
    grid->setObjectName(name);
    QStringList captions;
    for (const auto& caption : columns.captions) {
        captions << DisplayText(caption);
    }
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->verticalHeader()->hide();
    grid->resizeColumnsToContents();
    return grid;
}

// The rows of the table into the grid; the columns stay as the person set them.
void fillGrid(QTableWidget& grid, const reports::ReportTable& table, bool lastRowIsTotal) {
    // Clearing to zero rows first drops every old item. Otherwise a cell that a shorter row leaves
    // unset would keep text from the previous search.
    grid.setRowCount(0);
    grid.setRowCount(static_cast<int>(table.rows.size()));
    for (int row = 0; row < grid.rowCount(); ++row) {
        const auto& cells = table.rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < grid.columnCount() && column < static_cast<int>(cells.size()); ++column) {
            const auto& cell = cells[static_cast<std::size_t>(column)];
            auto* item = new QTableWidgetItem(QString::fromStdString(cell.Shown()));
            // Non-text cells are right-aligned.
            if (cell.kind != reports::ReportCell::Kind::Text) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            // Only the totals grid passes true, and that grid's last row is drawn bold.
            if (lastRowIsTotal && row + 1 == grid.rowCount()) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            grid.setItem(row, column, item);
        }
    }
}

// The record texts as Unicode (UTF-8): the E files are written by the
// station and by business programs, in UTF-8 or in the Greek code page.
reports::ReportTable shownAsUnicode(reports::ReportTable table) {
    for (auto& row : table.rows) {
        for (auto& cell : row) {
            if (cell.kind == reports::ReportCell::Kind::Text) {
                // Each text cell goes through DisplayText and back to UTF-8, so CP1253 text from
                // an E file ends up as UTF-8 and valid UTF-8 stays as it is.
                cell.text = DisplayText(cell.text).toStdString();
            }
        }
    }
    return table;
}

LocalDateTime localDateTime(const QDate& date, const QTime& time) {
    // Seconds and the last field are zero, since the time fields go down only to minutes; 23:59 is
    // the default end time.
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), 0, 0};
}

}  // namespace

std::string EReportWindow::LayoutFile(const std::string& home) { return home + "eRptGrid.ini"; }

EReportWindow::EReportWindow(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      search_(NewReportSearchFields(station.config().esdList)),
      noToNo_(TypeChoice("seRptSearchTypeNo")),
      fromTime_(new QTimeEdit(QTime(0, 0))),
      toTime_(new QTimeEdit(QTime(23, 59))),
      fromNo_(new QSpinBox),
      toNo_(new QSpinBox),
      pages_(new QTabWidget),
      records_(newGrid("grdSpecific", shownAsUnicode(reports::ERecordTable({})))),
      totals_(newGrid("grdTotal", shownAsUnicode(reports::ETotalTable({})))),
      documents_(new QLineEdit),
      progress_(new QProgressBar),
      askFile_([this] {
          QString filter;
          QString file = QFileDialog::getSaveFileName(this, windowTitle(), {}, "Excel file(*.xlsx);;Pdf file(*.pdf)",
                                                      &filter);
          if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) {
              file += filter.startsWith("Pdf") ? ".pdf" : ".xlsx";
          }
          return file;
      }) {
    setWindowTitle("E Report");
    for (QSpinBox* number : {fromNo_, toNo_}) {
        // Signature numbers start at 1, and both fields start there.
        number->setRange(1, std::numeric_limits<int>::max());
        number->setValue(1);
    }
    const std::array<std::pair<QWidget*, const char*>, 6> names{{{fromTime_, "edtFromTime"},
                                                                 {toTime_, "edtToTime"},
                                                                 {fromNo_, "edtFromNo"},
                                                                 {toNo_, "edtToNo"},
                                                                 {documents_, "edtDocTotal"},
                                                                 {progress_, "pbSearch"}}};
    for (const auto& [widget, name] : names) {
        widget->setObjectName(name);
    }
    for (QTimeEdit* time : {fromTime_, toTime_}) {
        time->setDisplayFormat("HH:mm");
    }
    documents_->setReadOnly(true);
    documents_->setAlignment(Qt::AlignRight);
    documents_->setMaximumWidth(120);
    progress_->hide();

    // Choosing a search type calls showRangeFields, which shows only that type's fields.
    QGroupBox* typeGroup =
        TypeGroup("gbSearchType", "Search Type", {search_.all, search_.zToZ, search_.dateToDate, noToNo_},
                  [this] { showRangeFields(); });
    const auto dateAndTime = [](QDateEdit* date, QTimeEdit* time) {
        auto* row = new QHBoxLayout;
        row->addWidget(date, 1);
        row->addWidget(time);
        return row;
    };
    QFormLayout* range =
        RangeForm(search_, dateAndTime(search_.fromDate, fromTime_), dateAndTime(search_.toDate, toTime_));
    range->addRow(NamedLabel("lblFromNo", "From No of Signature", fromNo_), fromNo_);
    range->addRow(NamedLabel("lblToNo", "To No of Signature", toNo_), toNo_);

    auto* searchButton = new QPushButton("Search");
    searchButton->setObjectName("btnSearch");
    QToolButton* printButton = PrintButton("btnPrint", "Print", [this] { print(); }, [this] { openTemplate(); });
    auto* saveButton = new QPushButton("Save as");
    saveButton->setObjectName("btnSaveAs");
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    connect(searchButton, &QPushButton::clicked, this, &EReportWindow::search);
    connect(saveButton, &QPushButton::clicked, this, &EReportWindow::saveAs);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QVBoxLayout* buttons = ButtonColumn({searchButton, printButton, saveButton, cancel});

    auto* specificSheet = new QWidget;
    specificSheet->setObjectName("tsSpecific");
    auto* specific = new QVBoxLayout(specificSheet);
    specific->addWidget(records_, 1);
    auto* totalRow = new QHBoxLayout;
    totalRow->addStretch();
    totalRow->addWidget(NamedLabel("lblDocTotal", "Documents", documents_));
    totalRow->addWidget(documents_);
    specific->addLayout(totalRow);
    auto* totalSheet = new QWidget;
    totalSheet->setObjectName("tsTotal");
    (new QVBoxLayout(totalSheet))->addWidget(totals_);
    pages_->setObjectName("pcReport");
    pages_->addTab(specificSheet, "Specific");
    pages_->addTab(totalSheet, "Total");

    LayOutSearchWindow(*this, typeGroup, range, buttons, progress_, pages_);
    resize(980, 600);
    LocalizeWindow(*this, "EReport", station.home());
    // Runs once after localising, so the visible fields match the type checked at the start.
    showRangeFields();
    const IniFile layoutFile(LayoutFile(station.home()));
    // layoutKept_ records whether a saved layout exists. Without one, the first search sizes the
    // columns to their contents and sets it.
    layoutKept_ = layoutFile.hasSection(kRecordSection);
    RestoreColumnLayout(*records_, layoutFile, kRecordSection, reports::ERecordFields());
    RestoreColumnLayout(*totals_, layoutFile, kTotalSection, reports::ETotalFields());
}

void EReportWindow::done(int result) {
    const IniFile layoutFile(LayoutFile(station_.home()));
    SaveColumnLayout(*records_, layoutFile, kRecordSection, reports::ERecordFields());
    SaveColumnLayout(*totals_, layoutFile, kTotalSection, reports::ETotalFields());
    QDialog::done(result);
}

void EReportWindow::showRangeFields() {
    ShowChosenRange(*this, search_);
    const bool byDate = search_.dateToDate->isChecked();
    const bool byNo = noToNo_->isChecked();
    // The time fields show only for a date search, and the number fields and their labels only for
    // a number search.
    ShowNamed(*this, {{"edtFromTime", byDate}, {"edtToTime", byDate}, {"edtFromNo", byNo}, {"edtToNo", byNo},
                      {"lblFromNo", byNo}, {"lblToNo", byNo}});
}

ERptQuery EReportWindow::query() const {
    // When none of the Z, date or number types is checked, the query keeps ERptQuery's default
    // type. Every range value is filled in whatever the type.
    ERptQuery query;
    if (search_.zToZ->isChecked()) {
        query.type = ERptSearchType::ZToZ;
    } else if (search_.dateToDate->isChecked()) {
        query.type = ERptSearchType::DateToDate;
    } else if (noToNo_->isChecked()) {
        query.type = ERptSearchType::NoToNo;
    }
    query.fromZ = search_.fromZ->value();
    query.toZ = search_.toZ->value();
    query.fromDate = localDateTime(search_.fromDate->date(), fromTime_->time());
    query.toDate = localDateTime(search_.toDate->date(), toTime_->time());
    query.fromNo = fromNo_->value();
    query.toNo = toNo_->value();
    return query;
}

void EReportWindow::search() {
    const std::string serial = SelectedSerial(*search_.select);
    // With no ESD selected, nothing is searched and "sSelectEsd" is shown.
    if (serial.empty()) {
        station::ShowStationMessage(station_, Text("sSelectEsd"));
        return;
    }
    const ERptQuery wanted = query();
    const std::string root = station_.config().abcFile;
    // The lambda captures by reference. This is sound because RunInBackground returns only after
    // SearchEReport has finished filling list_, so list_ is never read while it is being filled.
    RunInBackground(*progress_, [&](const StepProgress& told) { SearchEReport(root, serial, wanted, list_, told); });
    // TotalsPerZ is computed once and used for both the totals grid and the document count.
    const auto totals = list_.TotalsPerZ();
    fillGrid(*records_, shownAsUnicode(reports::ERecordTable(list_)), false);
    fillGrid(*totals_, shownAsUnicode(reports::ETotalTable(totals)), true);
    if (!layoutKept_) {
        records_->resizeColumnsToContents();
        totals_->resizeColumnsToContents();
        layoutKept_ = true;
    }
    // The documents field shows the document count of the grand total over all Zs found.
    documents_->setText(QString::number(TERptList::GrandTotal(totals).documents));
}

// Index 1 is the "Total" tab, which is added second.
bool EReportWindow::onTotalPage() const { return pages_->currentIndex() == 1; }

reports::ReportTable EReportWindow::currentTable() const {
    // Rebuilt from list_ on each use, so print, PDF and Excel give the last search in its built-in
    // column order, whatever order the person dragged the grid's columns into.
    return shownAsUnicode(onTotalPage() ? reports::ETotalTable(list_.TotalsPerZ()) : reports::ERecordTable(list_));
}

bool EReportWindow::fillPrintout(QTextDocument& page) const {
    const reports::ReportTable table = currentTable();
    const auto fields = onTotalPage() ? reports::ETotalFields() : reports::ERecordFields();
    // The captions go in as template values under the "eRpt" prefix together with three titles;
    // the rows go in separately through RowValues.
    reports::TemplateValues values = reports::CaptionValues(table, fields, "eRpt");
    values.emplace_back("eRptTitle", reports::Caption("seRptTitle"));
    values.emplace_back("eTotalRptTitle", reports::Caption("seTotalRptTitle"));
    values.emplace_back("eRptTotalCap", reports::Caption("seRptTotalCap"));
    const std::string path = ReportTemplatePath(station_.home(), onTotalPage() ? "eTotal.html" : "espec.html");
    const auto html = FilledReport(path, values, reports::RowValues(table, fields));
    // A missing or unreadable template is logged, and then nothing is printed or written.
    if (!html) {
        LogLine("ShowReport:cannot read " + path);
        return false;
    }
    page.setHtml(*html);
    return true;
}

void EReportWindow::print() {
    QTextDocument page;
    if (fillPrintout(page)) {
        PrintWithPreview(page, !onTotalPage(), this);
    }
}

void EReportWindow::openTemplate() const {
    OpenTemplateForEditing(ReportTemplatePath(station_.home(), onTotalPage() ? "eTotal.html" : "espec.html"));
}

void EReportWindow::saveAs() {
    const QString file = askFile_();
    // An empty name, meaning cancelled, does nothing. A failed write shows "Cannot write" with the
    // path.
    if (!file.isEmpty() && !saveTo(file)) {
        station::ShowStationMessage(station_, "Cannot write " + StationText(file));
    }
}

bool EReportWindow::saveTo(const QString& path) {
    // The lower-cased suffix decides the format. Any other suffix returns false, which saveAs
    // reports as a failed write.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "xlsx") {
        return reports::WriteXlsxReport(path.toStdString(), {currentTable()});
    }
    if (suffix == "pdf") {
        QTextDocument page;
        // The PDF is made from the same filled template as the printout.
        return fillPrintout(page) && WritePdf(page, !onTotalPage(), path);
    }
    return false;
}

}  // namespace seal::gui
