#pragma once

// The confirmation pop-up: a message in front that closes itself after ten
// seconds (ShowInfo with the pop-up option, and the 48-hour warning). Its Yes
// and No buttons stay hidden when it is shown this way.

#include <QDialog>
#include <QLabel>
#include <QTimer>

namespace seal::gui {

inline constexpr int kSelfCloseMs = 10000;

class ConfirmWindow final : public QDialog {
    Q_OBJECT

public:
    explicit ConfirmWindow(QWidget* parent = nullptr);
    void showSelfClosing(const QString& text);
    QString message() const { return message_->text(); }

private:
    QLabel* message_;
    QTimer closeTimer_;
};

}  // namespace seal::gui
