#pragma once

// "ESD Status": pick an ESD and Refresh reads its identity, counters and the
// 24 bits of its three status bytes (a check box per bit, checked when set).
// A failed read (unreachable ESD, library failure, TEST mode) leaves the
// fields as they were and says nothing.

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>

#include <array>
#include <memory>

#include "sealdesk/core/station.h"
#include "sealdesk/gui/esdinfofields.h"

namespace seal::gui {

class EsdStatusDialog final : public QDialog {
    Q_OBJECT

public:
    EsdStatusDialog(station::Station& station, QWidget* parent = nullptr);

    // Refresh of the selected ESD.
    void refresh();
    QListWidget& esdList() { return *esds_; }
    // byteNo 0..2 (Sta1..Sta3), bit 0..7.
    QCheckBox& bitBox(int byteNo, int bit) { return *bits_[static_cast<std::size_t>(byteNo * 8 + bit)]; }
    EsdInfoFields& fields() { return *fields_; }

private:
    station::Station& station_;
    QListWidget* esds_;
    std::unique_ptr<EsdInfoFields> fields_;
    std::array<QCheckBox*, 24> bits_{};
};

}  // namespace seal::gui
