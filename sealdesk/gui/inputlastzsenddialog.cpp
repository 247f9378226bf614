#include "sealdesk/gui/inputlastzsenddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "sealdesk/gui/formcaptions.h"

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
    auto* ok = new QPushButton("OK");
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(esd);
    layout->addWidget(number_);
    layout->addLayout(buttons);
    LocalizeWindow(*this, "InpLastZSend", home);
    number_->selectAll();
}

}  // namespace seal::gui
