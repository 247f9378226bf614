/*
 * Builds a dialog's right-aligned OK and Cancel buttons and wires them to it; the caller puts the
 * returned layout into the dialog.
 */
#include "sealdesk/gui/okcancelrow.h"

#include <QPushButton>

namespace seal::gui {

QHBoxLayout* OkCancelRow(QDialog& dialog, const std::function<void()>& onOk) {
    auto* ok = new QPushButton("OK");
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    if (onOk) {
        // With onOk given, OK runs only onOk, so the dialog stays open unless onOk closes it.
        QObject::connect(ok, &QPushButton::clicked, &dialog, onOk);
    } else {
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

}  // namespace seal::gui
