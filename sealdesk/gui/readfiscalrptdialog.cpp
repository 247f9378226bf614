/*
 * Builds the dialog from the shared report-search fields and runs one read. read() takes the ESD
 * and range from those fields and the output path from askFile_. It has the engine's
 * ReadFiscalReport write that file, then loads the file and its log into the two read-only pages.
 * An asker given through setFileAsker before read() replaces the save-file prompt.
 */
#include "sealdesk/gui/readfiscalrptdialog.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/locale.h"
#include "platform/files.h"
#include "sealdesk/core/fiscalread.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/reportwindowparts.h"

namespace seal::gui {
namespace {

// A file that cannot be read gives an empty page rather than an error, through value_or.
QString fileText(const std::string& path) { return DisplayText(readFileBytes(path).value_or("")); }

}  // namespace

ReadFiscalRptDialog::ReadFiscalRptDialog(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      search_(NewReportSearchFields(station.config().esdList)),
      report_(new QPlainTextEdit),
      log_(new QPlainTextEdit),
      askFile_([this] {
          // Returns an empty string when the person cancels, which read() takes as a stop.
          return QFileDialog::getSaveFileName(this, windowTitle(), {}, "Text file(*.txt)");
      }) {
    setWindowTitle("Read Fiscal Report");
    // Both pages are read-only, unwrapped and fixed-width, so the report's columns keep their
    // alignment.
    for (QPlainTextEdit* page : {report_, log_}) {
        page->setReadOnly(true);
        page->setLineWrapMode(QPlainTextEdit::NoWrap);
        page->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    report_->setObjectName("memFiscalReport");
    log_->setObjectName("memLogFile");

    QGroupBox* typeGroup = TypeGroup("gbReadType", "Read Type", {search_.all, search_.zToZ, search_.dateToDate},
                                     [this] { ShowChosenRange(*this, search_); });
    QFormLayout* range = RangeForm(search_);
    auto* readButton = new QPushButton("Read");
    readButton->setObjectName("btnRead");
    // With no ESD in the list there is nothing to read, so Read starts disabled.
    readButton->setEnabled(search_.select->count() > 0);
    auto* close = new QPushButton("Close");
    close->setObjectName("btnClose");
    connect(readButton, &QPushButton::clicked, this, &ReadFiscalRptDialog::read);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* pages = new QTabWidget;
    pages->setObjectName("pcResult");
    auto* reportSheet = new QWidget;
    reportSheet->setObjectName("tsFiscalReport");
    (new QVBoxLayout(reportSheet))->addWidget(report_);
    auto* logSheet = new QWidget;
    logSheet->setObjectName("tsLogFile");
    (new QVBoxLayout(logSheet))->addWidget(log_);
    pages->addTab(reportSheet, "Fiscal Report");
    pages->addTab(logSheet, "Log File");

    auto* top = new QHBoxLayout;
    top->addWidget(typeGroup);
    top->addLayout(range, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(readButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    resize(720, 520);
    LocalizeWindow(*this, "ReadFiscalRpt", station.home());
    // Run once here so the range fields match the starting read type; the type group makes the
    // same call on each change.
    ShowChosenRange(*this, search_);
}

void ReadFiscalRptDialog::read() {
    const std::string serial = SelectedSerial(*search_.select);
    // An empty serial means no ESD is chosen, so nothing is asked or read.
    if (serial.empty()) {
        return;
    }
    const QString file = askFile_();
    if (file.isEmpty()) {
        return;
    }
    // With All chosen, neither branch runs and the request keeps its default-constructed fields.
    station::TFiscalRead request;
    if (search_.zToZ->isChecked()) {
        request.type = station::FiscalReadType::ZToZ;
        request.fromZ = search_.fromZ->value();
        request.toZ = search_.toZ->value();
    } else if (search_.dateToDate->isChecked()) {
        request.type = station::FiscalReadType::DateToDate;
        // Dates go to the engine as eight digits: year, then month, then day.
        request.fromDate = search_.fromDate->date().toString("yyyyMMdd").toStdString();
        request.toDate = search_.toDate->date().toString("yyyyMMdd").toStdString();
    }
    // Cleared first so that a failed read leaves no text from an earlier one.
    report_->clear();
    log_->clear();
    const std::string reportFile = file.toStdString();
    // Starts as a failure, so only a run that reports 0 counts as success.
    int result = -1;
    // Captures by reference; result is read on the next line, once RunInBackground has returned.
    RunInBackground([&] { result = station::ReadFiscalReport(serial, request, reportFile); });
    if (result != 0) {
        station::ShowStationMessage(station_, Text("sReadFisRptFail"));
        return;
    }
    report_->setPlainText(fileText(reportFile));
    // The engine derives the log's path from the report's path.
    log_->setPlainText(fileText(station::FiscalReportLogFile(reportFile)));
}

}  // namespace seal::gui
