/*
 * Fills the ESD combo box with the list's serials and reads the chosen one back as station text;
 * an empty list leaves index -1, which SelectedSerial turns into an empty string.
 */
#include "sealdesk/gui/esdselect.h"

#include "sealdesk/gui/displaytext.h"

namespace seal::gui {

QComboBox* NewEsdSelect(const station::EsdList& esds) {
    auto* select = new QComboBox;
    select->setObjectName("cbSelectEsd");
    for (const auto& esd : esds) {
        select->addItem(DisplayText(esd.EsdNo));
    }
    select->setCurrentIndex(esds.empty() ? -1 : 0);
    select->setMinimumWidth(160);
    return select;
}

std::string SelectedSerial(const QComboBox& select) {
    return select.currentIndex() < 0 ? std::string() : StationText(select.currentText());
}

}  // namespace seal::gui
