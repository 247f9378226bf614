#pragma once

// "Read Fiscal Report": the chosen ESD's fiscal report read into a file the
// person names (ALL, Z To Z or Date To Date), then shown on the "Fiscal
// Report" page with the log file beside it on the "Log File" page.

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

#include "sealdesk/core/station.h"

namespace seal::gui {

class ReadFiscalRptDialog final : public QDialog {
    Q_OBJECT

public:
    ReadFiscalRptDialog(station::Station& station, QWidget* parent = nullptr);

    // "Read": asks for the report file, then reads.
    void read();
    // How the report file is asked for; empty: cancelled. A save-file dialog by default.
    void setFileAsker(std::function<QString()> ask) { askFile_ = std::move(ask); }

    QRadioButton& allType() { return *all_; }
    QRadioButton& zType() { return *zToZ_; }
    QRadioButton& dateType() { return *dateToDate_; }
    QSpinBox& fromZ() { return *fromZ_; }
    QSpinBox& toZ() { return *toZ_; }
    QDateEdit& fromDate() { return *fromDate_; }
    QDateEdit& toDate() { return *toDate_; }
    QPlainTextEdit& reportPage() { return *report_; }
    QPlainTextEdit& logPage() { return *log_; }

private:
    void showRangeFields();

    station::Station& station_;
    QComboBox* select_;
    QRadioButton* all_;
    QRadioButton* zToZ_;
    QRadioButton* dateToDate_;
    QSpinBox* fromZ_;
    QSpinBox* toZ_;
    QDateEdit* fromDate_;
    QDateEdit* toDate_;
    QPlainTextEdit* report_;
    QPlainTextEdit* log_;
    std::function<QString()> askFile_;
};

}  // namespace seal::gui
