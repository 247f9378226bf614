#pragma once

// "E Report": the E records one ESD signed, chosen by Z range, date range or
// signature-number range, on the "Specific" page, with the totals per Z on
// the "Total" page and the documents total under the list; printed through
// the report templates espec.html and eTotal.html of the Data folder, saved
// as a workbook or a PDF. The columns' widths and order are kept in
// eRptGrid.ini in the station home.

#include <QDialog>
#include <QLineEdit>
#include <QTextDocument>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

#include <functional>

#include "common/ereport.h"
#include "sealdesk/core/station.h"
#include "sealdesk/gui/reportwindowparts.h"
#include "sealdesk/reports/reporttable.h"

namespace seal::gui {

class EReportWindow final : public QDialog {
    Q_OBJECT

public:
    EReportWindow(station::Station& station, QWidget* parent = nullptr);

    void search();
    // "Print": the current page's printout in the print preview.
    void print();
    // "Save as": asks for the file, then saveTo.
    void saveAs();
    // The current page's list as a workbook (.xlsx) or its printout as PDF
    // (.pdf); false when it cannot be written.
    bool saveTo(const QString& path);
    // How the file of "Save as" is asked for; empty: cancelled. A save-file dialog by default.
    void setFileAsker(std::function<QString()> ask) { askFile_ = std::move(ask); }

    QComboBox& esdSelect() { return *search_.select; }
    QRadioButton& allType() { return *search_.all; }
    QRadioButton& zType() { return *search_.zToZ; }
    QRadioButton& dateType() { return *search_.dateToDate; }
    QRadioButton& noType() { return *noToNo_; }
    QSpinBox& fromZ() { return *search_.fromZ; }
    QSpinBox& toZ() { return *search_.toZ; }
    QDateEdit& fromDate() { return *search_.fromDate; }
    QTimeEdit& fromTime() { return *fromTime_; }
    QDateEdit& toDate() { return *search_.toDate; }
    QTimeEdit& toTime() { return *toTime_; }
    QSpinBox& fromNo() { return *fromNo_; }
    QSpinBox& toNo() { return *toNo_; }
    QTabWidget& pages() { return *pages_; }
    QTableWidget& recordGrid() { return *records_; }
    QTableWidget& totalGrid() { return *totals_; }
    QLineEdit& documentsTotal() { return *documents_; }
    const TERptList& list() const { return list_; }

    // Closing writes the column layout.
    void done(int result) override;

    // The ini file of the column layout.
    static std::string LayoutFile(const std::string& home);

private:
    void showRangeFields();
    ERptQuery query() const;
    bool onTotalPage() const;
    station::reports::ReportTable currentTable() const;
    // The current page's printout; false (and a log line) without its template.
    bool fillPrintout(QTextDocument& page) const;
    void openTemplate() const;

    station::Station& station_;
    ReportSearchFields search_;
    QRadioButton* noToNo_;
    QTimeEdit* fromTime_;
    QTimeEdit* toTime_;
    QSpinBox* fromNo_;
    QSpinBox* toNo_;
    QTabWidget* pages_;
    QTableWidget* records_;
    QTableWidget* totals_;
    QLineEdit* documents_;
    QProgressBar* progress_;
    TERptList list_;
    bool layoutKept_ = false;  // eRptGrid.ini gave the columns; else they fit the first search's contents
    std::function<QString()> askFile_;
};

}  // namespace seal::gui
