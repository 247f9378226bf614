/*
 * Builds a box with centred text, where both the OK button and a single-shot timer accept the
 * dialog, plus a standard yes/no question box. The timer is started only once the box is shown.
 */
#include "sealapi/console/esdmessagebox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "sealapi/console/formkit.h"

namespace seal::console {

EsdMessageBox::EsdMessageBox(const QString& text, const QString& caption, int autoCloseMs, QWidget* parent)
    : QDialog(parent), autoClose_(new QTimer(this)) {
    setObjectName(QStringLiteral("DllShowMsg"));
    PrepareToolDialog(this, caption);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    autoClose_->setObjectName(QStringLiteral("autoCloseTimer"));
    autoClose_->setSingleShot(true);
    autoClose_->setInterval(autoCloseMs);
    connect(autoClose_, &QTimer::timeout, this, &QDialog::accept);
    Localize(this, "DllShowMsg");
    // Localize may have replaced the title with the form's CaptionB text, so the caption is set
    // again afterwards.
    setWindowTitle(caption);  // the caller's caption, whatever the form's default
}

void EsdMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With an interval of 0 or less the timer never starts, and the box closes only through OK.
    // Starting it here makes the delay count from when the box is shown, not from when it was
    // built.
    if (autoClose_->interval() > 0) {
        autoClose_->start();
    }
}

void ShowEsdMessage(const QString& text, const QString& caption, int autoCloseMs) {
    EsdMessageBox box(text, caption, autoCloseMs);
    box.exec();
}

bool AskYesNo(const QString& question, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("questionBox"));
    // Closing the question box in any other way counts as No.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace seal::console
