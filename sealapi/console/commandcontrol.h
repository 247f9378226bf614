#pragma once

// The "Command Control" window: the registered ESDs to choose from and one
// button per service, each acting on the chosen serial.

#include <QDialog>

class QComboBox;

namespace seal::console {

class CommandControl final : public QDialog {
    Q_OBJECT
public:
    explicit CommandControl(const QString& selected, QWidget* parent = nullptr);

private:
    QString serial() const;
    void fillSerials(const QString& selected);
    void printZReport();
    void refeed();
    void sendSFile();
    void getAllLostZ();

    QComboBox* serials_;
};

}  // namespace seal::console
