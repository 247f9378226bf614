#pragma once

// "Input exit code": the code that turns TEST mode on, typed masked.

#include <QDialog>
#include <QLineEdit>

#include <string>

namespace seal::gui {

class ExitCodeDialog final : public QDialog {
    Q_OBJECT

public:
    ExitCodeDialog(const std::string& home, QWidget* parent = nullptr);
    QString code() const { return code_->text(); }
    QLineEdit& codeField() { return *code_; }

private:
    QLineEdit* code_;
};

}  // namespace seal::gui
