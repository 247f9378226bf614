/*
 * Builds the backup/restore choice dialog: an "All Data" box above six check boxes made from
 * kChoices. choice() reads the boxes back by index in the same order. Texts and object names come
 * from kChoices, and LocalizeWindow runs on the finished window for the SelectBRData section. A
 * new choice therefore needs an entry in kChoices, a larger choices_ array and a field read in
 * choice().
 */
#include "sealdesk/gui/selectbrdatadialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/okcancelrow.h"

namespace seal::gui {
namespace {

struct ChoiceSpec {
    const char* name;
    const char* caption;
};

// Entry i becomes choices_[i], and choice() maps indices 0 to 5 to the backup fields in this same
// order, so entries cannot be reordered here alone.
constexpr std::array<ChoiceSpec, 6> kChoices{{
    {"chkEsdSettings", "ESD Settings"},
    {"chkSignRules", "Sign Rules"},
    {"chkAbcFiles", "ABC Files"},
    {"chkSFileList", "s.txt File List in Report"},
    {"chkUnsignedList", "Unsigned Documents File List"},
    {"chkSignedList", "Signed Documents File List"},
}};

}  // namespace

SelectBRDataDialog::SelectBRDataDialog(const std::string& home, QWidget* parent)
    : QDialog(parent), all_(new QCheckBox("All Data")) {
    setWindowTitle("Select Backup/Restore Data");
    all_->setObjectName("chkAllData");
    auto* group = new QGroupBox;
    group->setObjectName("gbData");
    auto* boxes = new QVBoxLayout(group);
    boxes->addWidget(all_);
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        choices_[i] = new QCheckBox(kChoices[i].caption);
        choices_[i]->setObjectName(kChoices[i].name);
        boxes->addWidget(choices_[i]);
    }
    // This uses clicked rather than toggled, so only a user's click on All Data sets the six
    // boxes. Changing a box below never changes All Data, so it can stay checked while one of them
    // is cleared.
    connect(all_, &QCheckBox::clicked, this, [this](bool checked) {
        for (QCheckBox* box : choices_) {
            box->setChecked(checked);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(OkCancelRow(*this));
    // Runs last, once every named widget is in the window.
    LocalizeWindow(*this, "SelectBRData", home);
}

station::TBackupChoice SelectBRDataDialog::choice() const {
    station::TBackupChoice choice;
    choice.esdSettings = choices_[0]->isChecked();
    choice.signRules = choices_[1]->isChecked();
    choice.abcFiles = choices_[2]->isChecked();
    choice.sFileList = choices_[3]->isChecked();
    choice.unsignedList = choices_[4]->isChecked();
    choice.signedList = choices_[5]->isChecked();
    return choice;
}

}  // namespace seal::gui
