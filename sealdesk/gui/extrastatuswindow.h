#pragma once

// "Status": what an ESD's status code says, one checked line per condition:
// the disconnect line when the code starts with "1", then a line for each set
// bit of the second status byte (characters 4-5 of the code, hexadecimal).
// Not modal; with the pop-up option it closes itself after ten seconds and
// shows no OK button.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <string>

namespace seal::gui {

class ExtraStatusWindow final : public QDialog {
    Q_OBJECT

public:
    explicit ExtraStatusWindow(QWidget* parent = nullptr);
    void showStatus(const std::string& serial, const std::string& code, bool selfClosing);
    // The texts of the lines shown, top down.
    QStringList shownLines() const;
    void recaption();

private:
    QCheckBox* disconnect_;
    std::array<QCheckBox*, 8> bits_{};
    QPushButton* ok_;
    QTimer closeTimer_;
};

}  // namespace seal::gui
