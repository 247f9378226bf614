#pragma once

// The OK and Cancel buttons of a small dialog, right-aligned, named btnOK and
// btnCancel for their captions; OK is the default and accepts, Cancel rejects.

#include <QDialog>
#include <QHBoxLayout>

namespace seal::gui {

QHBoxLayout* OkCancelRow(QDialog& dialog);

}  // namespace seal::gui
