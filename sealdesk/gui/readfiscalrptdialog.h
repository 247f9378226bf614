#pragma once

// "Read Fiscal Report": the chosen ESD's fiscal report read into a file the
// person names (ALL, Z To Z or Date To Date), then shown on the "Fiscal
// Report" page with the log file beside it on the "Log File" page.

#include <QDialog>
#include <QPlainTextEdit>

#include <functional>

#include "sealdesk/core/station.h"
#include "sealdesk/gui/reportwindowparts.h"

namespace seal::gui {

class ReadFiscalRptDialog final : public QDialog {
    Q_OBJECT

public:
    ReadFiscalRptDialog(station::Station& station, QWidget* parent = nullptr);

    // "Read": asks for the report file, then reads.
    void read();
    // How the report file is asked for; empty: cancelled. A save-file dialog by default.
    void setFileAsker(std::function<QString()> ask) { askFile_ = std::move(ask); }

    QRadioButton& allType() { return *search_.all; }
    QRadioButton& zType() { return *search_.zToZ; }
    QRadioButton& dateType() { return *search_.dateToDate; }
    QSpinBox& fromZ() { return *search_.fromZ; }
    QSpinBox& toZ() { return *search_.toZ; }
    QDateEdit& fromDate() { return *search_.fromDate; }
    QDateEdit& toDate() { return *search_.toDate; }
    QPlainTextEdit& reportPage() { return *report_; }
    QPlainTextEdit& logPage() { return *log_; }

private:
    station::Station& station_;
    ReportSearchFields search_;
    QPlainTextEdit* report_;
    QPlainTextEdit* log_;
    std::function<QString()> askFile_;
};

}  // namespace seal::gui
