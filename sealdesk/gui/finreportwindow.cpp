#include "sealdesk/gui/finreportwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/documents/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/reportprint.h"
#include "sealdesk/gui/reportwindowparts.h"
#include "sealdesk/reports/finreportsheet.h"

namespace seal::gui {
namespace {

constexpr const char* kTemplate = "eFin.html";

LocalDateTime dayStart(const QDate& date) { return {date.year(), date.month(), date.day(), 0, 0, 0, 0}; }
LocalDateTime dayEnd(const QDate& date) { return {date.year(), date.month(), date.day(), 23, 59, 0, 0}; }

}  // namespace

FinReportWindow::FinReportWindow(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      select_(NewEsdSelect(station.config().esdList)),
      all_(TypeChoice("seRptSearchTypeAll")),
      zToZ_(TypeChoice("seRptSearchTypeZ")),
      dateToDate_(TypeChoice("seRptSearchTypeDate")),
      today_(TypeChoice("seRptSearchTypeToday")),
      fromZ_(ZField("edtFromZ")),
      toZ_(ZField("edtToZ")),
      fromDate_(DateField("edtFromDate")),
      toDate_(DateField("edtToDate")),
      report_(new QTextBrowser),
      progress_(new QProgressBar),
      print_([](const std::string& esdNo, const std::string& values) {
          return PrintFinancialReport(esdNo.c_str(), values.c_str());
      }) {
    setWindowTitle("Financial Report");
    all_->setChecked(true);
    report_->setObjectName("memReport");
    progress_->setObjectName("pbSearch");
    progress_->hide();

    QGroupBox* typeGroup = TypeGroup("gbSearchType", "Search Type", {all_, zToZ_, dateToDate_, today_},
                                     [this] { showRangeFields(); });
    auto* range = new QFormLayout;
    range->addRow(NamedLabel("lblSelectEsd", "Select ESD", select_), select_);
    range->addRow(NamedLabel("lblFromZ", "From Z", fromZ_), fromZ_);
    range->addRow(NamedLabel("lblToZ", "To Z", toZ_), toZ_);
    range->addRow(NamedLabel("lblFromDate", "From Date", fromDate_), fromDate_);
    range->addRow(NamedLabel("lblToDate", "To Date", toDate_), toDate_);

    auto* searchButton = new QPushButton("Search");
    searchButton->setObjectName("btnSearch");
    QToolButton* printButton =
        PrintButton("btnPrintOnEsd", "Print on ESD", [this] { printOnEsd(); }, [this] { openTemplate(); });
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    connect(searchButton, &QPushButton::clicked, this, &FinReportWindow::search);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QVBoxLayout* buttons = ButtonColumn({searchButton, printButton, cancel});

    auto* top = new QHBoxLayout;
    top->addWidget(typeGroup);
    top->addLayout(range, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(progress_);
    layout->addWidget(report_, 1);
    resize(720, 680);
    LocalizeWindow(*this, "FinReport", station.home());
    showRangeFields();
}

void FinReportWindow::showRangeFields() {
    const bool byZ = zToZ_->isChecked();
    const bool byDate = dateToDate_->isChecked();
    ShowNamed(*this, {{"edtFromZ", byZ}, {"edtToZ", byZ}, {"lblFromZ", byZ}, {"lblToZ", byZ}, {"edtFromDate", byDate},
                      {"edtToDate", byDate}, {"lblFromDate", byDate}, {"lblToDate", byDate}});
}

std::optional<FinRptQuery> FinReportWindow::query(const std::string& serial) {
    FinRptQuery query;
    query.fromZ = fromZ_->value();
    query.toZ = toZ_->value();
    query.fromDate = dayStart(fromDate_->date());
    query.toDate = dayEnd(toDate_->date());
    if (zToZ_->isChecked()) {
        query.type = FinRptSearchType::ZToZ;
    } else if (dateToDate_->isChecked()) {
        query.type = FinRptSearchType::DateToDate;
    } else if (today_->isChecked()) {
        query.type = FinRptSearchType::Today;
        std::string status;
        int result = -1;
        const station::DeviceContext context = station_.deviceContext();
        RunInBackground([&] { result = station::FetchEsdStatus(context, serial, status); });
        const auto openDay = result == 0 ? OpenDayFromStatus(status) : std::nullopt;
        if (!openDay) {
            station_.post(station::kMsgBalloon, Text("sCannotGetEsdStatus"));
            return std::nullopt;
        }
        query.currentZ = *openDay;
    }
    return query;
}

void FinReportWindow::search() {
    const std::string serial = SelectedSerial(*select_);
    if (serial.empty()) {
        station::ShowStationMessage(station_, Text("sSelectEsd"));
        return;
    }
    const auto wanted = query(serial);
    if (!wanted) {
        return;
    }
    const std::string root = station_.config().abcFile;
    TERptList list;
    RunInBackground(*progress_, [&](const StepProgress& told) { SearchFinReport(root, serial, *wanted, list, told); });
    summary_ = SummarizeFinReport(list, *wanted);
    searchedSerial_ = serial;
    showReport();
}

void FinReportWindow::showReport() {
    const auto sheet = station::reports::FinReportFor(*summary_, toLocal(std::chrono::system_clock::now()));
    const std::string path = ReportTemplatePath(station_.home(), kTemplate);
    const auto html = FilledReport(path, sheet.Variables());
    if (!html) {
        report_->clear();
        LogLine("ShowReport:cannot read " + path);
        return;
    }
    report_->setHtml(*html);
}

void FinReportWindow::printOnEsd() {
    const std::string serial = SelectedSerial(*select_);
    if (serial.empty()) {
        station::ShowStationMessage(station_, Text("sSelectEsd"));
        return;
    }
    // Another ESD's figures are never printed on this one.
    if (!summary_ || searchedSerial_ != serial) {
        search();
        if (!summary_ || searchedSerial_ != serial) {
            return;
        }
    }
    FinRptPrintOutcome printed;
    RunInBackground([&] { printed = PrintFinReportOnEsd(serial, *summary_, print_); });
    station::ShowStationMessage(station_, printed.message);
}

void FinReportWindow::openTemplate() const { OpenTemplateForEditing(ReportTemplatePath(station_.home(), kTemplate)); }

}  // namespace seal::gui
