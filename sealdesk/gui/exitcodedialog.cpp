#include "sealdesk/gui/exitcodedialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {

ExitCodeDialog::ExitCodeDialog(const std::string& home, QWidget* parent) : QDialog(parent), code_(new QLineEdit) {
    setWindowTitle("Input exit code");
    code_->setObjectName("edtCode");
    code_->setEchoMode(QLineEdit::Password);
    code_->setMinimumWidth(180);
    auto* label = new QLabel("Code:");
    label->setObjectName("lblCode");
    label->setBuddy(code_);
    auto* ok = new QPushButton("OK");
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QHBoxLayout;
    fields->addWidget(label);
    fields->addWidget(code_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    LocalizeWindow(*this, "ExitCode", home);
}

}  // namespace seal::gui
