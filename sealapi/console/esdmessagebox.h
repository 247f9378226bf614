#pragma once

// The box that shows an ESD's text: centred text, OK, and it closes itself a
// set time after it is shown, as if OK had been pressed. Also the yes/no
// question the library asks before a Z report of a day without signatures.

#include <QDialog>

class QTimer;

namespace seal::console {

class EsdMessageBox final : public QDialog {
    Q_OBJECT
public:
    // autoCloseMs 0: closes only by OK.
    EsdMessageBox(const QString& text, const QString& caption, int autoCloseMs, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTimer* autoClose_;
};

void ShowEsdMessage(const QString& text, const QString& caption, int autoCloseMs);
bool AskYesNo(const QString& question, const QString& caption);

}  // namespace seal::console
