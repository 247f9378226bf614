/*
 * Runs the financial report dialog, which searches one ESD's stored reports and renders them
 * through the eFin.html template. search builds a query from the range controls and scans the
 * configured abcFile root. It then keeps the summary and the searched serial in summary_ and
 * searchedSerial_. printOnEsd prints that summary, searching again first when there is none or it
 * belongs to a different ESD. Today's range also needs the ESD's current Z number, read from its
 * status.
 */
#include "sealdesk/gui/finreportwindow.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "sealapi/sealapi.h"
#include "sealdesk/device/deviceops.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/reportprint.h"
#include "sealdesk/gui/reportwindowparts.h"
#include "sealdesk/reports/finreportsheet.h"

namespace seal::gui {
namespace {

constexpr const char* kTemplate = "eFin.html";

// A day runs from 00:00:00 to 23:59:00; the seconds are always 0.
LocalDateTime dayStart(const QDate& date) { return {date.year(), date.month(), date.day(), 0, 0, 0, 0}; }
LocalDateTime dayEnd(const QDate& date) { return {date.year(), date.month(), date.day(), 23, 59, 0, 0}; }

}  // namespace

FinReportWindow::FinReportWindow(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      search_(NewReportSearchFields(station.config().esdList)),
      today_(TypeChoice("seRptSearchTypeToday")),
      report_(new QTextBrowser),
      progress_(new QProgressBar),
      print_([](const std::string& esdNo, const std::string& values) {
          return PrintFinancialReport(esdNo.c_str(), values.c_str());
      }) {
    setWindowTitle("Financial Report");
    report_->setObjectName("memReport");
    progress_->setObjectName("pbSearch");
    progress_->hide();

    // Changing the search type shows the range fields that belong to the chosen type.
    QGroupBox* typeGroup =
        TypeGroup("gbSearchType", "Search Type", {search_.all, search_.zToZ, search_.dateToDate, today_},
                  [this] { ShowChosenRange(*this, search_); });
    QFormLayout* range = RangeForm(search_);

    auto* searchButton = new QPushButton("Search");
    searchButton->setObjectName("btnSearch");
    QToolButton* printButton =
        PrintButton("btnPrintOnEsd", "Print on ESD", [this] { printOnEsd(); }, [this] { openTemplate(); });
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    connect(searchButton, &QPushButton::clicked, this, &FinReportWindow::search);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QVBoxLayout* buttons = ButtonColumn({searchButton, printButton, cancel});

    LayOutSearchWindow(*this, typeGroup, range, buttons, progress_, report_);
    resize(720, 680);
    LocalizeWindow(*this, "FinReport", station.home());
    ShowChosenRange(*this, search_);
}

// Every range field is copied whatever the type; when the all-type is checked, type keeps
// FinRptQuery's default.
std::optional<FinRptQuery> FinReportWindow::query(const std::string& serial) {
    FinRptQuery query;
    query.fromZ = search_.fromZ->value();
    query.toZ = search_.toZ->value();
    query.fromDate = dayStart(search_.fromDate->date());
    query.toDate = dayEnd(search_.toDate->date());
    if (search_.zToZ->isChecked()) {
        query.type = FinRptSearchType::ZToZ;
    } else if (search_.dateToDate->isChecked()) {
        query.type = FinRptSearchType::DateToDate;
    } else if (today_->isChecked()) {
        query.type = FinRptSearchType::Today;
        // Today needs the ESD's current Z number; with no status or no counters, a balloon appears
        // and the search stops.
        std::optional<TEsdStatusReply> status;
        RunInBackground([&] { status = station_.device().statusOf(serial); });
        if (!status || !status->counters) {
            station_.post(station::event::Balloon{Text("sCannotGetEsdStatus")});
            return std::nullopt;
        }
        query.currentZ = status->counters->zNo;
    }
    return query;
}

void FinReportWindow::search() {
    const std::string serial = SelectedSerial(*search_.select);
    if (serial.empty()) {
        station::ShowStationMessage(station_, Text("sSelectEsd"));
        return;
    }
    const auto wanted = query(serial);
    if (!wanted) {
        return;
    }
    // The search reads the stored reports under the configured abcFile root.
    const std::string root = station_.config().abcFile;
    TERptList list;
    RunInBackground(*progress_, [&](const StepProgress& told) { SearchFinReport(root, serial, *wanted, list, told); });
    // The summary and serial are replaced even when the list comes back empty.
    summary_ = SummarizeFinReport(list, *wanted);
    searchedSerial_ = serial;
    showReport();
}

void FinReportWindow::showReport() {
    // The sheet is stamped with the current local time.
    const auto sheet = station::reports::FinReportFor(*summary_, toLocal(std::chrono::system_clock::now()));
    const std::string path = ReportTemplatePath(station_.home(), kTemplate);
    const auto html = FilledReport(path, sheet.Variables());
    // When the template cannot be read, the view is cleared and the path is logged.
    if (!html) {
        report_->clear();
        LogLine("ShowReport:cannot read " + path);
        return;
    }
    report_->setHtml(*html);
}

void FinReportWindow::printOnEsd() {
    const std::string serial = SelectedSerial(*search_.select);
    if (serial.empty()) {
        station::ShowStationMessage(station_, Text("sSelectEsd"));
        return;
    }
    // Another ESD's figures are never printed on this one.
    if (!summary_ || searchedSerial_ != serial) {
        // A fresh search may still fail, for example when Today's status read fails, so the check
        // is repeated before printing.
        search();
        if (!summary_ || searchedSerial_ != serial) {
            return;
        }
    }
    FinRptPrintOutcome printed;
    // The outcome's message is shown whether the print succeeded or failed.
    RunInBackground([&] { printed = PrintFinReportOnEsd(serial, *summary_, print_); });
    station::ShowStationMessage(station_, printed.message);
}

// Opens the same template path that showReport fills.
void FinReportWindow::openTemplate() const { OpenTemplateForEditing(ReportTemplatePath(station_.home(), kTemplate)); }

}  // namespace seal::gui
