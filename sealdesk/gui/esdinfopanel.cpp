#include "sealdesk/gui/esdinfopanel.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"

namespace seal::gui {
namespace {

struct Field {
    const char* name;
    const char* caption;
};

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
    std::string word = "of";
    Language().loadSectionText("Operation", "sOutOf", word);
    return QString("%1 %2 %3").arg(DisplayText(count), DisplayText(word)).arg(limit);
}

}  // namespace

EsdInfoPanel::EsdInfoPanel(station::Station& station, QWidget* parent)
    : QWidget(parent), station_(station), tabs_(new QTabBar) {
    tabs_->setObjectName("tabEsd");
    tabs_->setExpanding(false);
    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto* label = new QLabel(kFields[i].caption);
        label->setObjectName(QString("lbl") + kFields[i].name);
        fields_[i] = new QLineEdit;
        fields_[i]->setObjectName(QString("edt") + kFields[i].name);
        fields_[i]->setReadOnly(true);
        // Room for the longest value, "00000000 of 1830", whatever the labels' language.
        fields_[i]->setMinimumWidth(fields_[i]->fontMetrics().horizontalAdvance("00000000 of 1830") + 16);
        form->addRow(label, fields_[i]);
    }
    auto* refreshButton = new QPushButton("Refresh");
    refreshButton->setObjectName("btnRefresh");
    connect(refreshButton, &QPushButton::clicked, this, &EsdInfoPanel::refresh);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { refresh(); });
    connect(&watcher_, &QFutureWatcher<Result>::finished, this, [this] { show(watcher_.result()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(form);
    layout->addWidget(refreshButton, 0, Qt::AlignLeft);
    layout->addStretch();
}

void EsdInfoPanel::rebuildTabs() {
    const QSignalBlocker blocker(tabs_);
    while (tabs_->count() > 0) {
        tabs_->removeTab(0);
    }
    for (const auto& esd : station_.config().esdList) {
        tabs_->addTab(DisplayText(esd.EsdNo));
    }
    tabs_->setCurrentIndex(0);
    refresh();
}

void EsdInfoPanel::refresh() {
    const auto esds = station_.config().esdList;
    const int index = tabs_->currentIndex();
    if (esds.empty() || index < 0 || index >= static_cast<int>(esds.size()) || watcher_.isRunning()) {
        return;
    }
    const station::TCommInfoRec esd = esds[static_cast<std::size_t>(index)];
    station::Station* station = &station_;
    watcher_.setFuture(QtConcurrent::run([station, esd] {
        Result result;
        result.info = std::make_shared<TEsdInformation>(station->clock());
        result.outcome = station::RefreshEsdForDisplay(station->deviceContext(), esd, *result.info);
        return result;
    }));
}

void EsdInfoPanel::clearFields() {
    for (auto* field : fields_) {
        field->clear();
    }
}

void EsdInfoPanel::show(const Result& result) {
    if (result.outcome != station::EsdRefresh::Done) {
        clearFields();
    } else {
        const TEsdInformation& info = *result.info;
        fields_[0]->setText(DisplayText(info.SerialNumber));
        fields_[1]->setText(DisplayText(info.Model));
        fields_[2]->setText(DisplayText(info.Version));
        fields_[3]->setText(outOf(info.DailySignatures, 5000));
        fields_[4]->setText(DisplayText(info.TotalSignatures));
        fields_[5]->setText(outOf(info.TotalZReports, 1830));
        fields_[6]->setText(outOf(info.HeaderChanges, 20));
    }
}

QStringList EsdInfoPanel::values() const {
    QStringList shown;
    for (const auto* field : fields_) {
        shown << field->text();
    }
    return shown;
}

}  // namespace seal::gui
