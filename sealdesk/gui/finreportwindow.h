#pragma once

// "Financial Report": the documents of one ESD over all its days, a Z range,
// a date range or the open day summed into the non-fiscal financial report,
// shown from the report template eFin.html of the Data folder, and "Print on
// ESD", which has the ESD print the same figures.

#include <QDialog>
#include <QProgressBar>
#include <QTextBrowser>

#include <optional>

#include "common/finreport.h"
#include "sealdesk/core/station.h"
#include "sealdesk/gui/reportwindowparts.h"

namespace seal::gui {

class FinReportWindow final : public QDialog {
    Q_OBJECT

public:
    FinReportWindow(station::Station& station, QWidget* parent = nullptr);

    void search();
    // Searches first when no search has been made for the chosen ESD.
    void printOnEsd();
    // The way to the ESD; the device library's PrintFinancialReport by default.
    void setPrinter(FinancialPrinter print) { print_ = std::move(print); }

    QRadioButton& allType() { return *search_.all; }
    QRadioButton& zType() { return *search_.zToZ; }
    QRadioButton& dateType() { return *search_.dateToDate; }
    QRadioButton& todayType() { return *today_; }
    QSpinBox& fromZ() { return *search_.fromZ; }
    QSpinBox& toZ() { return *search_.toZ; }
    QDateEdit& fromDate() { return *search_.fromDate; }
    QDateEdit& toDate() { return *search_.toDate; }
    QTextBrowser& report() { return *report_; }
    // The last search's figures; nothing before the first search.
    const std::optional<FinRptSummary>& summary() const { return summary_; }

private:
    // The query of the chosen type; nothing when the open day cannot be read off the ESD.
    std::optional<FinRptQuery> query(const std::string& serial);
    void showReport();
    void openTemplate() const;

    station::Station& station_;
    ReportSearchFields search_;
    QRadioButton* today_;
    QTextBrowser* report_;
    QProgressBar* progress_;
    std::optional<FinRptSummary> summary_;
    std::string searchedSerial_;  // whose documents summary_ sums
    FinancialPrinter print_;
};

}  // namespace seal::gui
