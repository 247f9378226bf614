/*
 * Shows a non-modal window of pre-checked, read-only status lines. showStatus decides which lines
 * are visible from an ESD status code and either arms a close timer or shows the OK button.
 * shownLines reports the visible texts, and recaption takes the line texts from the language.
 */
#include "sealdesk/gui/extrastatuswindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/hexdigit.h"
#include "common/locale.h"
#include "sealdesk/gui/confirmwindow.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

QCheckBox* statusLine() {
    auto* line = new QCheckBox;
    // Every line starts checked, so a visible line reads as a condition that is present.
    line->setChecked(true);
    // The lines report; they are not choices.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setFocusPolicy(Qt::NoFocus);
    // Lines start hidden; only showStatus makes them visible.
    line->hide();
    return line;
}

}  // namespace

ExtraStatusWindow::ExtraStatusWindow(QWidget* parent)
    : QDialog(parent), disconnect_(statusLine()), ok_(new QPushButton("OK")) {
    auto* group = new QGroupBox;
    auto* lines = new QVBoxLayout(group);
    lines->addWidget(disconnect_);
    for (auto& bit : bits_) {
        bit = statusLine();
        lines->addWidget(bit);
    }
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The fixed size lets the window shrink and grow with the lines currently shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    closeTimer_.setSingleShot(true);
    closeTimer_.setInterval(kSelfCloseMs);
    connect(&closeTimer_, &QTimer::timeout, this, &QDialog::close);
    recaption();
}

void ExtraStatusWindow::recaption() {
    disconnect_->setText(DisplayText(Text("sEsdDisconnect")));
    for (int bit = 0; bit < 8; ++bit) {
        // The keys run chkbFlag10.Caption to chkbFlag17.Caption, the EsdStatus captions for the
        // second status byte.
        const std::string key = "chkbFlag1" + std::to_string(bit) + ".Caption";
        bits_[static_cast<std::size_t>(bit)]->setText(DisplayText(Language().sectionText("EsdStatus", key)));
    }
}

void ExtraStatusWindow::showStatus(const std::string& serial, const std::string& code, bool selfClosing) {
    setWindowTitle(QString::fromStdString(serial));
    disconnect_->setVisible(!code.empty() && code[0] == '1');
    // The hex digits at positions 3 and 4 are read only when the code has at least five
    // characters; a bad digit yields 0 and no bit lines. The code "1001A" gives 0x1A = 26, which
    // shows bits 1, 3 and 4 plus the disconnect line.
    const int high = code.size() > 4 ? HexDigitValue(code[3]) : -1;
    const int low = code.size() > 4 ? HexDigitValue(code[4]) : -1;
    const int byte = high < 0 || low < 0 ? 0 : high * 16 + low;
    for (int bit = 0; bit < 8; ++bit) {
        bits_[static_cast<std::size_t>(bit)]->setVisible((byte & (1 << bit)) != 0);
    }
    ok_->setVisible(!selfClosing);
    if (selfClosing) {
        closeTimer_.start();
    } else {
        // Stopping the timer keeps an earlier self-closing show from closing a later window that
        // has an OK button.
        closeTimer_.stop();
    }
    adjustSize();
    show();
    raise();
    activateWindow();
}

QStringList ExtraStatusWindow::shownLines() const {
    QStringList shown;
    // isHidden is used so the result follows showStatus even before the window itself is on
    // screen.
    if (!disconnect_->isHidden()) {
        shown << disconnect_->text();
    }
    for (const auto* bit : bits_) {
        if (!bit->isHidden()) {
            shown << bit->text();
        }
    }
    return shown;
}

}  // namespace seal::gui
