#include "sealdesk/gui/readfiscalrptdialog.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/locale.h"
#include "platform/files.h"
#include "sealdesk/core/fiscalread.h"
#include "sealdesk/documents/zfiling.h"
#include "sealdesk/gui/backgroundrun.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/esdselect.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/reportwindowparts.h"

namespace seal::gui {
namespace {

QString fileText(const std::string& path) { return DisplayText(readFileBytes(path).value_or("")); }

}  // namespace

ReadFiscalRptDialog::ReadFiscalRptDialog(station::Station& station, QWidget* parent)
    : QDialog(parent),
      station_(station),
      select_(NewEsdSelect(station.config().esdList)),
      all_(TypeChoice("seRptSearchTypeAll")),
      zToZ_(TypeChoice("seRptSearchTypeZ")),
      dateToDate_(TypeChoice("seRptSearchTypeDate")),
      fromZ_(ZField("edtFromZ")),
      toZ_(ZField("edtToZ")),
      fromDate_(DateField("edtFromDate")),
      toDate_(DateField("edtToDate")),
      report_(new QPlainTextEdit),
      log_(new QPlainTextEdit),
      askFile_([this] {
          return QFileDialog::getSaveFileName(this, windowTitle(), {}, "Text file(*.txt)");
      }) {
    setWindowTitle("Read Fiscal Report");
    all_->setChecked(true);
    for (QPlainTextEdit* page : {report_, log_}) {
        page->setReadOnly(true);
        page->setLineWrapMode(QPlainTextEdit::NoWrap);
        page->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    report_->setObjectName("memFiscalReport");
    log_->setObjectName("memLogFile");

    QGroupBox* typeGroup =
        TypeGroup("gbReadType", "Read Type", {all_, zToZ_, dateToDate_}, [this] { showRangeFields(); });
    auto* range = new QFormLayout;
    range->addRow(NamedLabel("lblSelectEsd", "Select ESD", select_), select_);
    range->addRow(NamedLabel("lblFromZ", "From Z", fromZ_), fromZ_);
    range->addRow(NamedLabel("lblToZ", "To Z", toZ_), toZ_);
    range->addRow(NamedLabel("lblFromDate", "From Date", fromDate_), fromDate_);
    range->addRow(NamedLabel("lblToDate", "To Date", toDate_), toDate_);
    auto* readButton = new QPushButton("Read");
    readButton->setObjectName("btnRead");
    readButton->setEnabled(select_->count() > 0);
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
    showRangeFields();
}

void ReadFiscalRptDialog::showRangeFields() {
    const bool byZ = zToZ_->isChecked();
    const bool byDate = dateToDate_->isChecked();
    ShowNamed(*this, {{"edtFromZ", byZ}, {"edtToZ", byZ}, {"lblFromZ", byZ}, {"lblToZ", byZ}, {"edtFromDate", byDate},
                      {"edtToDate", byDate}, {"lblFromDate", byDate}, {"lblToDate", byDate}});
}

void ReadFiscalRptDialog::read() {
    const std::string serial = SelectedSerial(*select_);
    if (serial.empty()) {
        return;
    }
    const QString file = askFile_();
    if (file.isEmpty()) {
        return;
    }
    station::TFiscalRead request;
    if (zToZ_->isChecked()) {
        request.type = station::FiscalReadType::ZToZ;
        request.fromZ = fromZ_->value();
        request.toZ = toZ_->value();
    } else if (dateToDate_->isChecked()) {
        request.type = station::FiscalReadType::DateToDate;
        request.fromDate = fromDate_->date().toString("yyyyMMdd").toStdString();
        request.toDate = toDate_->date().toString("yyyyMMdd").toStdString();
    }
    report_->clear();
    log_->clear();
    const std::string reportFile = file.toStdString();
    int result = -1;
    RunInBackground([&] { result = station::ReadFiscalReport(serial, request, reportFile); });
    if (result != 0) {
        station::ShowStationMessage(station_, Text("sReadFisRptFail"));
        return;
    }
    report_->setPlainText(fileText(reportFile));
    log_->setPlainText(fileText(station::FiscalReportLogFile(reportFile)));
}

}  // namespace seal::gui
