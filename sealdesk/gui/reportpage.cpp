/*
 * Builds the Report page and drives its commands. The report-type list's row is cast straight to
 * ReportType, and inputOf maps that type to a page of the inputs stack, so list order, enum order
 * and page order must stay in step. Issue, send and check gather their arguments on the
 * user-interface thread and hand a copy to run(), which starts the work on the thread pool and
 * disables the commands. The watcher's finished signal brings control back to finished(), which
 * enables the commands and reloads both tables. reportRows_ holds the S report rows in table
 * order, so a table row number indexes it directly.
 */
#include "sealdesk/gui/reportpage.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <tuple>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {
namespace {

using station::ReportType;

// Daily signatures and Z numbers are four digits on the ESD.
constexpr int kLargestNumber = 9999;
// Row i of the list is read as ReportType value i, so this count must match the seven enum cases
// handled in inputOf.
constexpr int kReportTypes = 7;
// A long S-file path or server answer is cut in its middle (the cell's tip
// holds it whole), so the columns after it stay in sight.
constexpr int kWidestColumn = 280;

// The inputs' pages, one per kind of input.
enum InputPage { NoInput, DailySigns, OneZ, Dates, ZRange };

// Each returned value doubles as a page index of inputs_, since buildInputs adds the empty page,
// daily signs, one Z, dates and Z range in the enum's order; for example, LostZ gives OneZ, which
// is page 2.
InputPage inputOf(ReportType type) {
    switch (type) {
        case ReportType::ZDaily:
            return NoInput;
        case ReportType::XDaily:
            return DailySigns;
        case ReportType::LostZ:
            return OneZ;
        case ReportType::FiscalByDate:
        case ReportType::ReprintByDate:
            return Dates;
        case ReportType::FiscalByZ:
        case ReportType::ReprintByZ:
            return ZRange;
    }
    // Reached only for a value that none of the cases names; it falls back to the empty page.
    return NoInput;
}

// The S report list's columns: SRpt's column labels.
constexpr std::array<const char*, 7> kReportColumns{"RessRptEsdNo", "RessRptZNo",  "RessRptStatus", "RessRptsFile",
                                                    "RessRptsDt",   "RessRptiv",   "RessRptkFile"};

// The cells come in the same order as kReportColumns' labels, seven of each, so the two lists must
// change together.
QStringList cellsOf(const TSRptRec& row) {
    QStringList cells;
    for (const std::string* value : {&row.EsdNo, &row.ZNo, &row.Status, &row.sFile, &row.sDt, &row.iv, &row.kFile}) {
        cells << DisplayText(*value);
    }
    return cells;
}

QLabel* label(const char* name, const char* caption) {
    auto* shown = new QLabel(caption);
    shown->setObjectName(name);
    return shown;
}

QPushButton* button(const char* name, const char* caption) {
    auto* pushButton = new QPushButton(caption);
    pushButton->setObjectName(name);
    return pushButton;
}

QSpinBox* numberField(const char* name, int value) {
    auto* field = new QSpinBox;
    field->setObjectName(name);
    // These fields accept 1 to 9999; setLastZCount relies on that lower bound.
    field->setRange(1, kLargestNumber);
    field->setValue(value);
    return field;
}

QDateEdit* dateField(const char* name) {
    // Starts at today's date each time the page is built.
    auto* field = new QDateEdit(QDate::currentDate());
    field->setObjectName(name);
    field->setCalendarPopup(true);
    field->setDisplayFormat("yyyy-MM-dd");
    return field;
}

void setUpTable(QTableWidget& table) {
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setAlternatingRowColors(true);
    table.verticalHeader()->hide();
    // Rows are a little taller than one text line: the font height plus 6 pixels.
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 6);
    table.horizontalHeader()->setStretchLastSection(true);
}

}  // namespace

ReportPage::ReportPage(station::Station& station, station::StationView& ui, QWidget* parent)
    : QWidget(parent),
      station_(station),
      ui_(ui),
      esdBoxes_(new QVBoxLayout),
      types_(new QListWidget),
      inputs_(new QStackedWidget),
      xAll_(new QRadioButton("All")),
      fromDailySign_(numberField("edtFromDailySign", 1)),
      toDailySign_(numberField("edtToDailySign", 1)),
      lostZNo_(numberField("edtZNo", 1)),
      fromDate_(dateField("edtFromDate")),
      toDate_(dateField("edtToDate")),
      fromZ_(numberField("edtFromZ", 1)),
      toZ_(numberField("edtToZ", 1)),
      issue_(button("btnIssueReport", "Issue Report")),
      reports_(new QTableWidget),
      selectAll_(button("btnSelectAll", "Select All")),
      openSFile_(button("btnOpenSFile", "Open s File")),
      sendSelected_(button("btnSendSelected", "Send Select Report To GSIS")),
      checkLostZ_(button("btnCheckLostZ", "Check Lost Z Report")),
      sendFromZ_(new QTableWidget),
      saveSendFromZ_(button("btnSaveSendFromZ", "Save")),
      task_(new QLabel),
      progress_(new QProgressBar) {
    setWindowTitle("Report");
    auto* side = buildEsdAndReportSide();
    auto* lists = new QTabWidget;
    lists->setObjectName("pcReportLists");
    lists->addTab(buildReportList(), "s Report List");
    lists->addTab(buildSendFromZ(), "Edit Send From Z");

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(side);
    split->addWidget(lists);
    // The side keeps its width when the window grows, only the lists take the extra room, and
    // neither part can be collapsed away.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(task_);
    progressRow->addWidget(progress_, 1);
    // Hidden until run() starts a command.
    task_->hide();
    progress_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(progressRow);

    // finished() runs on the user-interface thread after the background work has returned.
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &ReportPage::finished);
    connect(issue_, &QPushButton::clicked, this, &ReportPage::issueReport);
    // Select All acts on the table directly; the rows it picks are what sendSelected sends.
    connect(selectAll_, &QPushButton::clicked, reports_, &QTableWidget::selectAll);
    connect(openSFile_, &QPushButton::clicked, this, &ReportPage::openSFile);
    connect(sendSelected_, &QPushButton::clicked, this, &ReportPage::sendSelected);
    connect(checkLostZ_, &QPushButton::clicked, this, &ReportPage::checkLostZ);
    connect(saveSendFromZ_, &QPushButton::clicked, this, &ReportPage::saveSendFromZ);
    // rebuildEsdBoxes fills the ESD column; recaption then sets the texts of the still-blank type
    // rows.
    rebuildEsdBoxes();
    recaption();
}

QWidget* ReportPage::buildEsdAndReportSide() {
    auto* esds = new QGroupBox("Select ESD");
    esds->setObjectName("gbSelectEsd");
    auto* esdList = new QWidget;
    esdList->setLayout(esdBoxes_);
    auto* scroll = new QScrollArea;
    scroll->setWidget(esdList);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    (new QVBoxLayout(esds))->addWidget(scroll);

    auto* types = new QGroupBox("Report Type");
    types->setObjectName("gbReportType");
    for (int i = 0; i < kReportTypes; ++i) {
        // Rows are added blank; recaption fills their texts from the locale, keyed by row number.
        types_->addItem(QString());
    }
    // Every entry in sight: no scroll bars, the width set with each language's texts (recaption).
    types_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    types_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height fits exactly seven rows plus both frames; for example, 20-pixel rows and a
    // 1-pixel frame give 20*7+2+4 = 146.
    types_->setFixedHeight(types_->sizeHintForRow(0) * kReportTypes + 2 * types_->frameWidth() + 4);
    types_->setCurrentRow(0);
    connect(types_, &QListWidget::currentRowChanged, this, [this](int row) {
        // currentRow is -1 when no row is current, which is not a valid ReportType.
        if (row >= 0) {
            inputs_->setCurrentIndex(inputOf(static_cast<ReportType>(row)));
        }
    });
    auto* typesLayout = new QVBoxLayout(types);
    typesLayout->addWidget(types_);
    typesLayout->addWidget(buildInputs());
    typesLayout->addWidget(issue_);
    issue_->setDefault(true);

    auto* side = new QWidget;
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(esds, 1);
    layout->addWidget(types);
    return side;
}

QWidget* ReportPage::buildInputs() {
    // Page 0 is empty, for report types that take no input.
    inputs_->addWidget(new QWidget);

    auto* signs = new QWidget;
    // The two radio buttons share one parent widget, so Qt keeps them mutually exclusive.
    xAll_->setObjectName("rbAll");
    xAll_->setChecked(true);
    auto* range = new QRadioButton("No. To No.");
    range->setObjectName("rbNoToNo");
    // The daily sign numbers are used only with "No. To No."; that button's toggled signal enables
    // or disables both fields.
    fromDailySign_->setEnabled(false);
    toDailySign_->setEnabled(false);
    connect(range, &QRadioButton::toggled, fromDailySign_, &QWidget::setEnabled);
    connect(range, &QRadioButton::toggled, toDailySign_, &QWidget::setEnabled);
    auto* signsForm = new QFormLayout(signs);
    signsForm->addRow(xAll_);
    signsForm->addRow(range);
    signsForm->addRow(label("lblFromDailySign", "From Daily Sign"), fromDailySign_);
    signsForm->addRow(label("lblToDailySign", "To Daily Sign"), toDailySign_);
    inputs_->addWidget(signs);

    auto* oneZ = new QWidget;
    (new QFormLayout(oneZ))->addRow(label("lblZNo", "Z No"), lostZNo_);
    inputs_->addWidget(oneZ);

    auto* dates = new QWidget;
    auto* datesForm = new QFormLayout(dates);
    datesForm->addRow(label("lblFromDate", "From Date"), fromDate_);
    datesForm->addRow(label("lblToDate", "To Date"), toDate_);
    inputs_->addWidget(dates);

    auto* zRange = new QWidget;
    auto* zForm = new QFormLayout(zRange);
    zForm->addRow(label("lblFromZ", "From Z"), fromZ_);
    zForm->addRow(label("lblToZ", "To Z"), toZ_);
    inputs_->addWidget(zRange);

    inputs_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the shown inputs take room, so "Issue Report" stays right under them.
    connect(inputs_, &QStackedWidget::currentChanged, this, [this](int shown) {
        for (int i = 0; i < inputs_->count(); ++i) {
            // Hidden pages get the Ignored size policy, so the stack's size comes from the shown
            // page alone.
            inputs_->widget(i)->setSizePolicy(i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                              i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        }
        inputs_->updateGeometry();
    });
    // The stack's first currentChanged was sent when its first page was added, before this
    // connection, so it is sent again to size the starting page.
    emit inputs_->currentChanged(inputs_->currentIndex());
    return inputs_;
}

QWidget* ReportPage::buildReportList() {
    auto* page = new QWidget;
    page->setObjectName("tsSReportList");
    reports_->setObjectName("tblSReport");
    setUpTable(*reports_);
    reports_->setColumnCount(static_cast<int>(kReportColumns.size()));
    reports_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Text cut in its middle keeps both ends in sight within kWidestColumn.
    reports_->setTextElideMode(Qt::ElideMiddle);
    // A click picks a row or lets it go, so several are chosen with the mouse alone.
    reports_->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* buttons = new QHBoxLayout;
    for (auto* pushButton : {selectAll_, openSFile_, sendSelected_, checkLostZ_}) {
        buttons->addWidget(pushButton);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(reports_, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* ReportPage::buildSendFromZ() {
    auto* page = new QWidget;
    page->setObjectName("tsEditSendFromZ");
    sendFromZ_->setObjectName("tblSendFromZ");
    setUpTable(*sendFromZ_);
    sendFromZ_->setColumnCount(2);
    // The table is edited only through its spin boxes, so rows cannot be selected.
    sendFromZ_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveSendFromZ_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sendFromZ_, 1);
    layout->addLayout(buttons);
    return page;
}

void ReportPage::rebuildEsdBoxes() {
    // Serials unticked before the rebuild stay unticked; every other ESD, including a newly
    // configured one, comes ticked.
    std::set<std::string> unticked;
    for (const auto* box : esdChecks_) {
        if (!box->isChecked()) {
            unticked.insert(box->property("serial").toString().toStdString());
        }
    }
    esdChecks_.clear();
    // takeAt also returns the stretch added last time; its widget() is null, and deleting null
    // does nothing.
    while (QLayoutItem* item = esdBoxes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& esd : station_.config().esdList) {
        auto* box = new QCheckBox(QString("%1(%2)").arg(DisplayText(esd.EsdNo), DisplayText(esd.IpAddr)));
        box->setProperty("serial", QString::fromStdString(esd.EsdNo));
        // Ticked until the person unticks it: with one ESD, nothing needs choosing.
        box->setChecked(unticked.count(esd.EsdNo) == 0);
        // Each tick change reloads the report list for the new set of ESDs.
        connect(box, &QCheckBox::toggled, this, &ReportPage::reloadReports);
        esdBoxes_->addWidget(box);
        esdChecks_.push_back(box);
    }
    // The stretch keeps the boxes at the top of the scroll area.
    esdBoxes_->addStretch();
}

void ReportPage::recaption() {
    LocalizeWindow(*this, "Report", station_.home());
    for (int i = 0; i < kReportTypes; ++i) {
        // Keys run from sLstReportTypeItem0 to sLstReportTypeItem6, one per row.
        types_->item(i)->setText(DisplayText(Text("sLstReportTypeItem" + std::to_string(i))));
    }
    // The width follows the widest translated entry, so the list needs no horizontal scroll bar.
    types_->setMinimumWidth(types_->sizeHintForColumn(0) + 2 * types_->frameWidth() + 8);
    recaptionLists();
}

void ReportPage::recaptionLists() {
    QStringList captions;
    for (const char* name : kReportColumns) {
        captions << DisplayText(Text(name));
    }
    reports_->setHorizontalHeaderLabels(captions);
    sendFromZ_->setHorizontalHeaderLabels({DisplayText(Text("ResEsdSetEsdNo")), DisplayText(Text("sSendFromZCap"))});
}

void ReportPage::showEvent(QShowEvent* /*event*/) {
    recaption();
    // During a run the lists are left as they are; finished() reloads them when the run ends.
    if (!running()) {
        rebuildEsdBoxes();
        reloadReports();
        reloadSendFromZ();
    }
}

std::vector<std::string> ReportPage::tickedSerials() const {
    std::vector<std::string> serials;
    for (const auto* box : esdChecks_) {
        if (box->isChecked()) {
            serials.push_back(box->property("serial").toString().toStdString());
        }
    }
    return serials;
}

QCheckBox* ReportPage::esdBox(const std::string& serial) const {
    const auto found = std::find_if(esdChecks_.begin(), esdChecks_.end(), [&](const QCheckBox* box) {
        return box->property("serial").toString().toStdString() == serial;
    });
    // Returns nullptr when no box carries that serial.
    return found == esdChecks_.end() ? nullptr : *found;
}

QSpinBox& ReportPage::sendFromZField(int row) const {
    // Valid only for rows built by reloadSendFromZ, whose column 1 holds a QSpinBox.
    return *qobject_cast<QSpinBox*>(sendFromZ_->cellWidget(row, 1));
}

// toZ_ accepts 1 at the least, so a count of 0 gives 1.
void ReportPage::setLastZCount(int zCount) { toZ_->setValue(std::max(1, zCount)); }

void ReportPage::reloadReports() {
    const auto ticked = tickedSerials();
    // reportRows_ is rebuilt in table order; openSFile and sendSelected index it with table row
    // numbers.
    reportRows_.clear();
    for (auto& row : station_.data().ListSRpt()) {
        if (std::find(ticked.begin(), ticked.end(), row.EsdNo) != ticked.end()) {
            reportRows_.push_back(std::move(row));
        }
    }
    // Cleared before the rows change, so no selection points at a row that now holds another
    // report.
    reports_->clearSelection();
    reports_->setRowCount(static_cast<int>(reportRows_.size()));
    for (int row = 0; row < reports_->rowCount(); ++row) {
        const QStringList cells = cellsOf(reportRows_[static_cast<std::size_t>(row)]);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);  // long paths and answers are cut in the column
            reports_->setItem(row, column, item);
        }
    }
    reports_->resizeColumnsToContents();
    for (int column = 0; column < reports_->columnCount(); ++column) {
        // Widths taken from the content are capped; for example, a 600-pixel path column becomes
        // 280, while a 90-pixel column stays 90.
        reports_->setColumnWidth(column, std::min(reports_->columnWidth(column), kWidestColumn));
    }
}

void ReportPage::reloadSendFromZ() {
    // Rows are read from the settings under the station's home.
    const auto rows = station::ReadSendFromZ(station_.home(), station_.config().esdList);
    sendFromZ_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < sendFromZ_->rowCount(); ++row) {
        const auto& sendFrom = rows[static_cast<std::size_t>(row)];
        sendFromZ_->setItem(row, 0, new QTableWidgetItem(DisplayText(sendFrom.esdNo)));
        auto* field = new QSpinBox;
        // Unlike the range fields, these fields allow 0.
        field->setRange(0, kLargestNumber);
        field->setValue(sendFrom.lastZ);
        field->setFrame(false);
        sendFromZ_->setCellWidget(row, 1, field);
    }
    sendFromZ_->resizeColumnToContents(0);
}

station::TReportRange ReportPage::range() const {
    station::TReportRange range;
    // Both dates are always filled, and the engine receives them whatever the report type.
    range.fromDate = fromDate_->date().toString("yyyyMMdd").toStdString();
    range.toDate = toDate_->date().toString("yyyyMMdd").toStdString();
    switch (inputOf(static_cast<ReportType>(types_->currentRow()))) {
        case DailySigns:
            // With All chosen, the numbers stay at their defaults.
            if (!xAll_->isChecked()) {
                range.fromNo = fromDailySign_->value();
                range.toNo = toDailySign_->value();
            }
            break;
        case OneZ:
            range.fromNo = lostZNo_->value();
            break;
        case ZRange:
            range.fromNo = fromZ_->value();
            range.toNo = toZ_->value();
            break;
        case NoInput:
        case Dates:
            break;
    }
    return range;
}

void ReportPage::issue(ReportType type) {
    // Selecting the row also switches the inputs page. click() does nothing while the button is
    // disabled during a run, so a toolbar X or Z then only changes the chosen type.
    types_->setCurrentRow(static_cast<int>(type));
    issue_->click();
}

void ReportPage::issueReport() {
    const auto serials = tickedSerials();
    if (serials.empty()) {
        message(Text("sSelectEsd"));
        return;
    }
    const auto type = static_cast<ReportType>(types_->currentRow());
    station::Station* station = &station_;
    // The range and serials are read here on the user-interface thread and copied into the lambda,
    // so the background work touches no widget; the type's list text names the task.
    run(types_->currentItem()->text(), [station, type, serials, range = range()] {
        station::IssueReport(*station, type, serials, range);
    });
}

void ReportPage::openSFile() {
    const int row = reports_->currentRow();
    // currentRow is -1 when no row is current.
    if (row < 0 || row >= static_cast<int>(reportRows_.size())) {
        return;
    }
    const std::string& sFile = reportRows_[static_cast<std::size_t>(row)].sFile;
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be checked counts as missing.
    if (!std::filesystem::is_regular_file(sFile, error)) {
        message(TextWith("sFileNotExist", sFile));
        return;
    }
    // Opened with the desktop's default program for that kind of file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(DisplayText(sFile)));
}

void ReportPage::sendSelected() {
    std::vector<TSRptRec> rows;
    // selectedRows lists rows whose every column is selected, which whole-row selection provides.
    for (const QModelIndex& index : reports_->selectionModel()->selectedRows()) {
        rows.push_back(reportRows_.at(static_cast<std::size_t>(index.row())));
    }
    std::sort(rows.begin(), rows.end(), [](const TSRptRec& a, const TSRptRec& b) {
        // Reports are sent in order of ESD number, then Z number, each compared as text.
        return std::tie(a.EsdNo, a.ZNo) < std::tie(b.EsdNo, b.ZNo);
    });
    if (rows.empty()) {
        return;
    }
    station::Station* station = &station_;
    run(sendSelected_->text(), [station, rows] { station::SendSelectedReports(*station, rows); });
}

void ReportPage::checkLostZ() {
    const auto serials = tickedSerials();
    if (serials.empty()) {
        message(Text("sSelectEsd"));
        return;
    }
    station::Station* station = &station_;
    run(checkLostZ_->text(), [station, serials] { station::CheckLostZReports(*station, serials); });
}

void ReportPage::saveSendFromZ() {
    std::vector<station::TSendFromZ> rows;
    for (int row = 0; row < sendFromZ_->rowCount(); ++row) {
        rows.push_back({StationText(sendFromZ_->item(row, 0)->text()), sendFromZField(row).value()});
    }
    // Saving runs on this thread, not through run(); the reload shows what the settings now hold.
    message(Text(station::SaveSendFromZ(station_.home(), rows) ? "sSetLastZSendOK" : "sSetLastZSendFail"));
    reloadSendFromZ();
}

void ReportPage::run(const QString& task, std::function<void()> work) {
    if (running()) {
        return;
    }
    // selectAll_ and openSFile_ stay enabled because they start no background work.
    for (auto* command : {issue_, sendSelected_, checkLostZ_, saveSendFromZ_}) {
        command->setEnabled(false);
    }
    running_ = true;
    task_->setText(task);
    // A 0..0 range shows Qt's busy indicator until showProgress sets real bounds.
    progress_->setRange(0, 0);  // busy until the engine counts its steps
    task_->show();
    progress_->show();
    // Starts the work on Qt's global thread pool; the watcher signals finished() when the work
    // returns.
    watcher_.setFuture(QtConcurrent::run(std::move(work)));
}

void ReportPage::showProgress(const QString& task, int done, int total) {
    // Calls that arrive when no run is on are dropped.
    if (!running()) {
        return;
    }
    task_->setText(task);
    // The bounds are kept valid: total 0 gives a 0..1 range, and done 5 of total 3 shows 3 of 3.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
}

void ReportPage::finished() {
    // running_ is cleared first, so the page accepts new commands from here on.
    running_ = false;
    task_->hide();
    progress_->hide();
    for (auto* command : {issue_, sendSelected_, checkLostZ_, saveSendFromZ_}) {
        command->setEnabled(true);
    }
    // The finished work may have added or changed S reports and Send From Z values.
    reloadReports();
    reloadSendFromZ();
}

// appearpopupmenu from the configuration is passed to showInfo as it stands.
void ReportPage::message(const std::string& text) { ui_.showInfo(text, station_.config().appearpopupmenu); }

}  // namespace seal::gui
