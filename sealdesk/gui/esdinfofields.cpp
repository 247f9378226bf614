/*
 * Builds seven captioned, read-only fields of an ESD's identity and counters on a caller's form
 * and fills them from a TEsdInformation. One table of name/caption pairs drives the widgets and
 * their object names, while show() writes the fields by index, so its order must follow the
 * table's.
 */
#include "sealdesk/gui/esdinfofields.h"

#include <QLabel>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

struct Field {
    const char* name;
    const char* caption;
};

// Index i is fields_[i] and line i of values(): 0 serial, 3 daily signatures, 5 Z reports, 6
// header changes.
constexpr std::array<Field, 7> kFields{{
    {"SerialNumber", "Serial Number"},
    {"Model", "Model"},
    {"Version", "Version"},
    {"DailySignature", "Daily Signature"},
    {"TotalSignature", "Total Signature"},
    {"TotalZReports", "Total Z Reports"},
    {"HeaderChanges", "Header Changes"},
}};

// "N of limit", the word in the current language.
QString outOf(const std::string& count, int limit) {
    // Starts as "of" and is passed to loadSectionText for the current language's word; count
    // "1234" with limit 5000 then shows "1234 of 5000".
    std::string word = "of";
    Language().loadSectionText("Operation", "sOutOf", word);
    return QString("%1 %2 %3").arg(DisplayText(count), DisplayText(word)).arg(limit);
}

}  // namespace

EsdInfoFields::EsdInfoFields(QFormLayout& form) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto* label = new QLabel(kFields[i].caption);
        label->setObjectName(QString("lbl") + kFields[i].name);
        fields_[i] = new QLineEdit;
        fields_[i]->setObjectName(QString("edt") + kFields[i].name);
        fields_[i]->setReadOnly(true);
        // Room for the longest value, "00000000 of 1830", whatever the labels' language.
        fields_[i]->setMinimumWidth(fields_[i]->fontMetrics().horizontalAdvance("00000000 of 1830") + 16);
        form.addRow(label, fields_[i]);
    }
}

void EsdInfoFields::show(const TEsdInformation& info) {
    fields_[0]->setText(DisplayText(info.SerialNumber));
    fields_[1]->setText(DisplayText(info.Model));
    fields_[2]->setText(DisplayText(info.Version));
    fields_[3]->setText(outOf(info.DailySignatures, 5000));
    // Total signatures have no limit, so they get no "of".
    fields_[4]->setText(DisplayText(info.TotalSignatures));
    fields_[5]->setText(outOf(info.TotalZReports, 1830));
    fields_[6]->setText(outOf(info.HeaderChanges, 20));
}

void EsdInfoFields::clear() {
    for (auto* field : fields_) {
        field->clear();
    }
}

QStringList EsdInfoFields::values() const {
    QStringList shown;
    for (const auto* field : fields_) {
        shown << field->text();
    }
    return shown;
}

}  // namespace seal::gui
