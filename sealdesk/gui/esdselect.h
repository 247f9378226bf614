#pragma once

// "Select ESD" of the service windows that take one ESD: the serials of the
// station's ESD list in order, the first one selected.

#include <QComboBox>

#include "sealdesk/device/esdentry.h"

namespace seal::gui {

// A list named "cbSelectEsd" holding the serials.
QComboBox* NewEsdSelect(const station::EsdList& esds);

// The selected serial; empty when the list has none.
std::string SelectedSerial(const QComboBox& select);

}  // namespace seal::gui
