#pragma once

// "About": the station's version and build.

#include <QDialog>

#include <string>

namespace seal::gui {

class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const std::string& home, QWidget* parent = nullptr);
};

}  // namespace seal::gui
