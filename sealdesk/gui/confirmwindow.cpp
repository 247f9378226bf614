/*
 * A dialog with a centred, wrapping message and hidden Yes and No buttons. showSelfClosing sets
 * the text, sizes the window to it, restarts a single-shot timer of kSelfCloseMs and brings the
 * window to the front. The timer's timeout closes the window.
 */
#include "sealdesk/gui/confirmwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace seal::gui {

ConfirmWindow::ConfirmWindow(QWidget* parent) : QDialog(parent), message_(new QLabel) {
    setWindowTitle("Comfirm");
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMinimumWidth(360);
    auto* yes = new QPushButton("Yes");
    auto* no = new QPushButton("No");
    yes->hide();
    no->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_, 1);
    layout->addLayout(buttons);
    closeTimer_.setSingleShot(true);
    closeTimer_.setInterval(kSelfCloseMs);
    connect(&closeTimer_, &QTimer::timeout, this, &QDialog::close);
}

void ConfirmWindow::showSelfClosing(const QString& text) {
    message_->setText(text);
    adjustSize();
    // start restarts a running timer, so a second message shown within the ten seconds gets a full
    // ten seconds of its own.
    closeTimer_.start();
    show();
    raise();
    activateWindow();
}

}  // namespace seal::gui
