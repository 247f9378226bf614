/*
 * Builds the header-line editor: an ESD chooser, a grid holding one text field, alignment list and
 * size list per line, and the Read and Write buttons. A change in either of a line's lists
 * restyles its field through applyLayout. Read and Write copy what they need, hand the ESD call to
 * the BackgroundCall and report through the station view; both buttons stay disabled while that
 * call runs. recaption refills every list in the current language and keeps the selections.
 */
#include "sealdesk/gui/parampage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <tuple>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"

namespace seal::gui {
namespace {

// Indexed by the alignment list's position: 0 centre, 1 left, 2 right, the order in which
// recaption fills the list.
constexpr Qt::Alignment kAlignments[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};

QPushButton* button(const char* name, const char* caption) {
    auto* pushButton = new QPushButton(caption);
    pushButton->setObjectName(name);
    pushButton->setAutoDefault(false);
    return pushButton;
}

// Refills a list with the texts, keeping its selected index.
void refill(QComboBox& list, std::initializer_list<const char*> names) {
    // Signals stay blocked while the list is emptied and refilled, so applyLayout does not run on
    // the passing indexes; the caller restyles afterwards.
    const QSignalBlocker quiet(&list);
    // An empty list (index -1) is given index 0 after the refill.
    const int chosen = std::max(list.currentIndex(), 0);
    list.clear();
    for (const char* name : names) {
        list.addItem(DisplayText(Text(name)));
    }
    list.setCurrentIndex(chosen);
}

}  // namespace

ParamPage::ParamPage(station::Station& station, station::StationView& ui, QWidget* parent)
    : QWidget(parent),
      station_(station),
      ui_(ui),
      selectEsd_(new QComboBox),
      read_(button("btnReadHeader", "Read Header Information From ESD")),
      write_(button("btnWriteHeader", "Write Header Information To ESD")) {
    setWindowTitle("Parameter");
    selectEsd_->setObjectName("cbSelectEsd");
    selectEsd_->setMinimumContentsLength(14);
    auto* esd = new QHBoxLayout;
    auto* esdLabel = new QLabel("Select ESD");
    esdLabel->setObjectName("lblSelectEsd");
    esd->addWidget(esdLabel);
    esd->addWidget(selectEsd_);
    esd->addStretch(1);

    auto* grid = new QGridLayout;
    for (const auto& [column, name, caption] : {std::tuple{1, "lblHeadText", "Header"},
                                                std::tuple{2, "lblHeadAlignment", "Alignment"},
                                                std::tuple{3, "lblHeadSize", "Size"}}) {
        auto* heading = new QLabel(caption);
        heading->setObjectName(name);
        grid->addWidget(heading, 0, column);
    }
    for (int i = 0; i < kLines; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const QString number = QString::number(i + 1);
        auto* lineLabel = new QLabel(number);
        lineLabel->setObjectName("lblHead" + number);
        lines_[slot] = new QLineEdit;
        lines_[slot]->setObjectName("edtHead" + number);
        lines_[slot]->setMaxLength(TEsdInformation::kLineWidth);
        lines_[slot]->setMinimumWidth(lines_[slot]->fontMetrics().horizontalAdvance(QString(34, QChar('W'))));
        alignments_[slot] = new QComboBox;
        alignments_[slot]->setObjectName("cbAlignment" + number);
        sizes_[slot] = new QComboBox;
        sizes_[slot]->setObjectName("cbSize" + number);
        grid->addWidget(lineLabel, i + 1, 0);
        grid->addWidget(lines_[slot], i + 1, 1);
        grid->addWidget(alignments_[slot], i + 1, 2);
        grid->addWidget(sizes_[slot], i + 1, 3);
        // Capturing i by value gives each line's two lists their own index for applyLayout.
        connect(alignments_[slot], &QComboBox::currentIndexChanged, this, [this, i] { applyLayout(i); });
        connect(sizes_[slot], &QComboBox::currentIndexChanged, this, [this, i] { applyLayout(i); });
    }
    // The empty fifth column takes the spare width, so the grid stays packed to the left.
    grid->setColumnStretch(4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(read_);
    buttons->addWidget(write_);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(esd);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(read_, &QPushButton::clicked, this, &ParamPage::readHeader);
    connect(write_, &QPushButton::clicked, this, &ParamPage::writeHeader);
    // Disabling both buttons while a device call runs keeps a second read or write from starting
    // before it ends.
    connect(&device_, &BackgroundCall::runningChanged, this, [this](bool running) {
        read_->setEnabled(!running);
        write_->setEnabled(!running);
    });
    recaption();
}

void ParamPage::recaption() {
    LocalizeWindow(*this, "Param", station_.home());
    for (int i = 0; i < kLines; ++i) {
        refill(alignment(i), {"sAlignmentCenter", "sAlignmentLeft", "sAlignmentRight"});
        refill(size(i), {"sSizeNormal", "sSizeBold"});
        // Called directly because refill blocked the lists' signals.
        applyLayout(i);
    }
    // The chosen ESD is kept by its text. If it is no longer configured, the first ESD is chosen,
    // or none (-1) when the list is empty, and then Read and Write return at once.
    const QString chosen = selectEsd_->currentText();
    selectEsd_->clear();
    for (const auto& esd : station_.config().esdList) {
        selectEsd_->addItem(DisplayText(esd.EsdNo));
    }
    const int kept = selectEsd_->findText(chosen);
    selectEsd_->setCurrentIndex(kept >= 0 ? kept : (selectEsd_->count() > 0 ? 0 : -1));
}

void ParamPage::applyLayout(int index) {
    QLineEdit& field = line(index);
    // A list with nothing selected (-1) counts as centre.
    const int chosen = std::max(alignment(index).currentIndex(), 0);
    field.setAlignment(kAlignments[chosen] | Qt::AlignVCenter);
    QFont font = field.font();
    // Size index 1 is the bold entry; 0, or nothing selected, gives normal weight.
    font.setBold(size(index).currentIndex() == 1);
    field.setFont(font);
}

station::THeaderLines ParamPage::typedLines() const {
    station::THeaderLines lines;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines.head[i] = Cp1253Text(lines_[i]->text());
        // Lists with nothing selected (-1) are sent as 0.
        lines.alignment[i] = static_cast<std::uint8_t>(std::max(alignments_[i]->currentIndex(), 0));
        lines.size[i] = static_cast<std::uint8_t>(std::max(sizes_[i]->currentIndex(), 0));
    }
    return lines;
}

void ParamPage::showLines(const station::THeaderLines& lines) {
    for (int i = 0; i < kLines; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        line(i).setText(DisplayText(lines.head[slot]));
        // Values the lists cannot show (alignment 3 or more, size 2 or more) fall back to 0.
        alignment(i).setCurrentIndex(lines.alignment[slot] < 3 ? lines.alignment[slot] : 0);
        size(i).setCurrentIndex(lines.size[slot] < 2 ? lines.size[slot] : 0);
        applyLayout(i);
    }
}

void ParamPage::readHeader() {
    if (selectEsd_->currentIndex() < 0) {
        return;
    }
    // The serial and folder are copied out of the widgets, so the worker lambda reads no widget.
    const std::string serial = StationText(selectEsd_->currentText());
    const std::string tempFolder = station_.home() + "Temp/";
    // Shared by the worker, which fills it, and the completion callback, which shows it; each
    // lambda holds a reference, so it lives until both are done.
    auto lines = std::make_shared<station::THeaderLines>();
    device_.start([serial, tempFolder, lines] { return station::ReadHeaderLines(tempFolder, serial, *lines); },
                  [this, lines](int result) {
                      // Any nonzero result counts as a failure and leaves the fields as they were.
                      if (result != 0) {
                          ui_.showInfo(Text("sErrReadFail"), station_.config().appearpopupmenu);
                          return;
                      }
                      showLines(*lines);
                  });
}

void ParamPage::writeHeader() {
    if (selectEsd_->currentIndex() < 0) {
        return;
    }
    const std::string serial = StationText(selectEsd_->currentText());
    const std::string tempFolder = station_.home() + "Temp/";
    // The lines are captured by value, so edits made during the write do not change what is sent.
    const station::THeaderLines lines = typedLines();
    device_.start([serial, tempFolder, lines] { return station::WriteHeaderLines(tempFolder, serial, lines); },
                  [this](int result) {
                      // Whether the message closes itself follows the appearpopupmenu setting.
                      ui_.showInfo(Text(result == 0 ? "sSendHeaderOK" : "sSendHeaderFail"),
                                   station_.config().appearpopupmenu);
                  });
}

}  // namespace seal::gui
