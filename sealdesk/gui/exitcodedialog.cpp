/*
 * Shows one masked code field with an OK/Cancel row, captioned from the "ExitCode" language
 * section; callers read the typed text through code().
 */
#include "sealdesk/gui/exitcodedialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/okcancelrow.h"

namespace seal::gui {

ExitCodeDialog::ExitCodeDialog(const std::string& home, QWidget* parent) : QDialog(parent), code_(new QLineEdit) {
    setWindowTitle("Input exit code");
    code_->setObjectName("edtCode");
    code_->setEchoMode(QLineEdit::Password);
    code_->setMinimumWidth(180);
    auto* label = new QLabel("Code:");
    label->setObjectName("lblCode");
    // The buddy makes the label's shortcut move focus into the code field.
    label->setBuddy(code_);

    auto* fields = new QHBoxLayout;
    fields->addWidget(label);
    fields->addWidget(code_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(OkCancelRow(*this));
    LocalizeWindow(*this, "ExitCode", home);
}

}  // namespace seal::gui
