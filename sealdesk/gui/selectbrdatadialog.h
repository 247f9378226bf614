#pragma once

// "Select Backup/Restore Data": what Backup Data and Restore Data copy. "All
// Data" sets the six choices to its own state.

#include <QCheckBox>
#include <QDialog>

#include <array>

#include "sealdesk/core/backup.h"

namespace seal::gui {

class SelectBRDataDialog final : public QDialog {
    Q_OBJECT

public:
    explicit SelectBRDataDialog(const std::string& home, QWidget* parent = nullptr);

    // The six choices as they stand (OK returns them).
    station::TBackupChoice choice() const;
    QCheckBox& allData() { return *all_; }
    // In the order ESD Settings, Sign Rules, ABC Files, s.txt list, unsigned list, signed list.
    QCheckBox& choiceBox(int index) { return *choices_[static_cast<std::size_t>(index)]; }

private:
    QCheckBox* all_;
    std::array<QCheckBox*, 6> choices_{};
};

}  // namespace seal::gui
