#pragma once

// The OK and Cancel buttons of a small dialog, right-aligned, named btnOK and
// btnCancel for their captions; OK is the default and accepts (or, given
// onOk, does that and leaves the dialog open), Cancel rejects.

#include <QDialog>
#include <QHBoxLayout>

#include <functional>

namespace seal::gui {

QHBoxLayout* OkCancelRow(QDialog& dialog, const std::function<void()>& onOk = {});

}  // namespace seal::gui
