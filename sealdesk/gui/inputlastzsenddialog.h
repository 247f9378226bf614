#pragma once

// "Input Last Z Send": the number of the last Z report the tax server has
// for an ESD, asked when an upload starts and nobody has set it yet.

#include <QDialog>
#include <QSpinBox>

#include <string>

namespace seal::gui {

class InputLastZSendDialog final : public QDialog {
    Q_OBJECT

public:
    InputLastZSendDialog(const std::string& home, const QString& serial, QWidget* parent = nullptr);
    int lastZ() const { return number_->value(); }
    QSpinBox& numberField() { return *number_; }

private:
    QSpinBox* number_;
};

}  // namespace seal::gui
