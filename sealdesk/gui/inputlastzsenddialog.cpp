#include "sealdesk/gui/inputlastzsenddialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/okcancelrow.h"

namespace seal::gui {
namespace {

// Z numbers are four digits in every record name.
constexpr int kLargestZ = 9999;

}  // namespace

InputLastZSendDialog::InputLastZSendDialog(const std::string& home, const QString& serial, QWidget* parent)
    : QDialog(parent), number_(new QSpinBox) {
    setWindowTitle("Input Last Z Send");
    number_->setObjectName("edtLastZ");
    number_->setRange(0, kLargestZ);
    number_->setMinimumWidth(120);
    auto* label = new QLabel("Enter the number of the last Z sent");
    label->setObjectName("lblLastZ");
    label->setBuddy(number_);
    // Which ESD is asked about: an upload walk may run for several in turn.
    auto* esd = new QLabel(serial);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(esd);
    layout->addWidget(number_);
    layout->addLayout(OkCancelRow(*this));
    LocalizeWindow(*this, "InpLastZSend", home);
    number_->selectAll();
}

}  // namespace seal::gui
