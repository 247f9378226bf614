#pragma once

// The Report page: the ESD's reports for the ticked ESDs ("Issue Report" with
// the chosen report type and its inputs), the S reports with their upload
// status ("Send Select Report To GSIS", "Open s File", "Check Lost Z
// Report") and where each ESD's next upload starts ("Edit Send From Z").
// The work is the engine's (reportactions); every run goes off the
// user-interface thread, with the page's progress bar showing the engine's
// progress and the page's commands held until it ends.

#include <QCheckBox>
#include <QDateEdit>
#include <QFutureWatcher>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "common/uploadrecord.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/closing/reportactions.h"

namespace seal::gui {

class ReportPage final : public QWidget {
    Q_OBJECT

public:
    ReportPage(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);
    void recaption();

    // The toolbar's X and Z: that report type chosen and issued.
    void issue(station::ReportType type);
    // "To Z" of the Z-to-Z reports: the ESD's Z count last shown elsewhere.
    void setLastZCount(int zCount);
    // The engine's progress of the current run.
    void showProgress(const QString& task, int done, int total);

    // From a command's start until the page has taken its end.
    bool running() const { return running_; }
    std::vector<std::string> tickedSerials() const;
    QCheckBox* esdBox(const std::string& serial) const;
    QListWidget& reportTypes() { return *types_; }
    QPushButton& issueButton() { return *issue_; }
    QTableWidget& reportList() { return *reports_; }
    QPushButton& selectAllButton() { return *selectAll_; }
    QPushButton& openSFileButton() { return *openSFile_; }
    QPushButton& sendSelectedButton() { return *sendSelected_; }
    QPushButton& checkLostZButton() { return *checkLostZ_; }
    QTableWidget& sendFromZList() { return *sendFromZ_; }
    QPushButton& saveSendFromZButton() { return *saveSendFromZ_; }
    QSpinBox& sendFromZField(int row) const;

    // The S reports of the ticked ESDs, read again.
    void reloadReports();
    // The rows of "Edit Send From Z", read again from the settings.
    void reloadSendFromZ();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEsdAndReportSide();
    QWidget* buildInputs();
    QWidget* buildReportList();
    QWidget* buildSendFromZ();
    void rebuildEsdBoxes();
    void recaptionLists();

    void issueReport();
    void openSFile();
    void sendSelected();
    void checkLostZ();
    void saveSendFromZ();
    station::TReportRange range() const;
    // Runs work off the user-interface thread; the page's commands wait for it.
    void run(const QString& task, std::function<void()> work);
    void finished();
    void message(const std::string& text);

    station::Station& station_;
    station::StationView& ui_;
    QVBoxLayout* esdBoxes_;
    std::vector<QCheckBox*> esdChecks_;
    QListWidget* types_;
    QStackedWidget* inputs_;
    QRadioButton* xAll_;
    QSpinBox* fromDailySign_;
    QSpinBox* toDailySign_;
    QSpinBox* lostZNo_;
    QDateEdit* fromDate_;
    QDateEdit* toDate_;
    QSpinBox* fromZ_;
    QSpinBox* toZ_;
    QPushButton* issue_;
    QTableWidget* reports_;
    std::vector<TSRptRec> reportRows_;
    QPushButton* selectAll_;
    QPushButton* openSFile_;
    QPushButton* sendSelected_;
    QPushButton* checkLostZ_;
    QTableWidget* sendFromZ_;
    QPushButton* saveSendFromZ_;
    QLabel* task_;
    QProgressBar* progress_;
    QFutureWatcher<void> watcher_;
    bool running_ = false;
};

}  // namespace seal::gui
