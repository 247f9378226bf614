// The two flag dialogs of one form ("DllSetFlag"): ask before a Z report of a
// day without signatures, and set the ESD's clock after an upload.

#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>

#include <cstdint>

#include "sealapi/console/formkit.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/servicedialogs.h"
#include "sealapi/sealapi.h"

namespace seal::console {
namespace {

// key is the configuration entry that remembers the flag, and set is the library call that applies
// it to the ESD, returning 0 on success.
struct FlagDialog {
    const char* checkName;
    const char* checkCaption;
    const char* key;
    int32_t (*set)(const char*, int32_t);
    QString okText;
    QString failText;
};

void runFlagDialog(QWidget* parent, const QString& serial, const FlagDialog& flag) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSetFlag"));
    PrepareToolDialog(&dialog, QStringLiteral("Set Flag"));
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* check = AddCheck(&dialog, layout, flag.checkName, flag.checkCaption,
                                NumberOrOne(ConfigRead(serial, flag.key, QStringLiteral("1"))) != 0);
    AddOkCancel(&dialog, layout, [&] {
        const int value = check->isChecked() ? 1 : 0;
        // The configuration is written only when the library accepted the value, so the stored
        // flag matches what the ESD was last told.
        const bool done = flag.set(ToLibraryText(serial).c_str(), value) == 0;
        if (done) {
            ConfigWrite(serial, flag.key, QString::number(value));
        }
        ShowInfo(&dialog, done ? flag.okText : flag.failText);
        // The dialog closes after OK whether the call succeeded or failed.
        dialog.accept();
    });
    Localize(&dialog, "DllSetFlag");
    dialog.exec();
}

}  // namespace

void RunSetPopupFlag(QWidget* parent, const QString& serial) {
    runFlagDialog(parent, serial,
                  {"chkPopDlg", "No sign data,Do you want to print?", "flgPopDlg", SetPopDlgFlg,
                   HostText("sSetPopDlgFlgOK"), HostText("sSetPopDlgFlgFail")});
}

void RunSetSyncFlag(QWidget* parent, const QString& serial) {
    runFlagDialog(parent, serial,
                  {"chkSyncDt", "Automatic synchronize ESD date time", "flgSyncDt", SetSyncDtFlg,
                   QStringLiteral("Set automatic synchronize ESD date time flag OK"),
                   QStringLiteral("Set automatic synchronize ESD date time flag fail")});
}

}  // namespace seal::console
