#pragma once

// "Get Slip Signature" and "Get Z Signature": a number, and OK looks its
// signature up in the record tree of every ESD (files only). The answers go
// to the station's message display; several slips go into a report file that
// is then opened.

#include <QDialog>
#include <QSpinBox>

#include <functional>

#include "sealdesk/core/station.h"

namespace seal::gui {

class SignatureLookupDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Kind {
        Slip,  // N: a document's total signature number (the B files)
        Z,     // N: a Z number (the S files)
    };

    SignatureLookupDialog(Kind kind, station::Station& station, QWidget* parent = nullptr);

    // OK: the look-up of the number.
    void lookUp();
    QSpinBox& numberField() { return *number_; }
    // How a slip report file is opened; the desktop's opener by default.
    void setReportOpener(std::function<void(const QString& path)> opener) { openReport_ = std::move(opener); }

private:
    Kind kind_;
    station::Station& station_;
    QSpinBox* number_;
    std::function<void(const QString& path)> openReport_;
};

}  // namespace seal::gui
