/*
 * Asks for a number and, on OK, looks up a slip or Z signature for it across the configured ESDs,
 * sending the results to the station's message display. A Z look-up only shows messages. A slip
 * look-up shows a message when SlipSignatureMessage returns one. Otherwise it writes a report and
 * hands the report's path to openReport_, which setReportOpener can replace.
 */
#include "sealdesk/gui/signaturelookupdialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

#include "common/pubfunc.h"
#include "sealdesk/core/signaturelookup.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/okcancelrow.h"

namespace seal::gui {

SignatureLookupDialog::SignatureLookupDialog(Kind kind, station::Station& station, QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      station_(station),
      number_(new QSpinBox),
      openReport_([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {
    setWindowTitle(kind == Kind::Slip ? "Get Slip Signature" : "Get Z Signature");
    auto* label = new QLabel("Enter the number of the signature to retrieved:");
    label->setObjectName("lblNumber");
    label->setBuddy(number_);
    number_->setObjectName("edtNumber");
    // A Z number has four digits; a document's total number may be large.
    number_->setRange(kind == Kind::Z ? 1 : 0, kind == Kind::Z ? 9999 : std::numeric_limits<int>::max());
    number_->setMinimumWidth(140);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(number_);
    layout->addLayout(OkCancelRow(*this, [this] { lookUp(); }));
    LocalizeWindow(*this, kind == Kind::Slip ? "GetSlipSignature" : "GetZSignature", station.home());
}

void SignatureLookupDialog::lookUp() {
    // The configuration is copied on each look-up, so the current ABC file and ESD list are the
    // ones searched.
    const auto config = station_.config();
    const int number = number_->value();
    if (kind_ == Kind::Z) {
        for (const auto& message : station::ZSignatureMessages(config.abcFile, config.esdList, number)) {
            station::ShowStationMessage(station_, message);
        }
        return;
    }
    const auto found = station::FindSlipSignatures(config.abcFile, config.esdList, number);
    // Only an empty message leads on to the report. Any text ends the look-up after it is shown.
    if (const auto message = station::SlipSignatureMessage(found); !message.empty()) {
        station::ShowStationMessage(station_, message);
        return;
    }
    try {
        openReport_(QString::fromStdString(station::WriteSlipSignatureReport(station_.home(), found)));
    } catch (const std::exception& error) {
        LogLine(error.what());
    }
}

}  // namespace seal::gui
