/*
 * Drives the PDF rules tab: a grid of document kinds with their signing fields and key rows,
 * beside a sample PDF's page image and word list. Selecting a kind runs showRule, which fills the
 * editors while filling_ is set. Key type changes, signature placement and drawn areas write
 * DocType or DocTypeItem rows at once, while the kind's other fields reach the store only when
 * Apply runs storeRule through store_. Adding a kind and drawing an area end in reloadRules, which
 * reloads rules_ and reselects the kind and key row. openSample writes the sample's pages to the
 * Temp folder first, and showPage reads them back by page number.
 */
#include "sealdesk/gui/pdfrulespage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "common/locale.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/pdfpageview.h"
#include "sealdesk/gui/rulewidgets.h"
#include "sealdesk/gui/samplefiles.h"

namespace seal::gui {
namespace {

// Offered as the first printer choice and stored as PrinterName for a new kind; a stored name that
// cannot be found also lands on this entry, because showRule falls back to index 0.
constexpr const char* kNoPrinter = "NONE";
// Stored as they are; the rules' readers compare these texts.
constexpr const char* kDocumentKey = "Document Key";
// The type choices of each key row; a stored type that is not among them leaves that row's combo
// with no current item.
constexpr std::array<const char*, 7> kKeyTypes{kDocumentKey, "AMT TOTAL", "TAX TOTAL", "VAT A",
                                               "VAT B",      "VAT C",     "VAT D"};
// storeRule saves the chosen text, addDocumentType stores the first one for a new kind, and
// showRule selects by the rule's signPage value used as an index into this list.
constexpr std::array<const char*, 3> kSignPages{"First Page", "All Pages", "Last Page"};
// showRule looks for the stored PageRotate among these texts and falls back to index 0 ("0") when
// it is not one of them, e.g. a stored "45".
constexpr std::array<const char*, 4> kPageRotations{"0", "90", "180", "270"};

// A section text of the rules window with its English default, as the station keeps it.
std::string storedSectionText(const char* name, const char* english) {
    // The English text is the default; loadSectionText gets it by reference for the language to
    // replace, and it is returned as stored, not yet converted for display.
    std::string text = english;
    Language().loadSectionText(kSignRulesForm, name, text);
    return text;
}

QString sectionText(const char* name, const char* english) { return DisplayText(storedSectionText(name, english)); }

// A stored area, empty when the row holds none.
QString positionShown(const station::TRulePosition& position) {
    // A default-constructed position means no area was drawn, so the cell stays empty rather than
    // showing an area text.
    if (position == station::TRulePosition{}) {
        return {};
    }
    // The four stored values are passed to AreaText in their stored order.
    return QString::fromStdString(station::AreaText({position[0], position[1], position[2], position[3]}));
}

// Check boxes are stored as the texts "1" and "0".
std::string flag(const QCheckBox& box) { return box.isChecked() ? "1" : "0"; }

QComboBox* fixedChoice(const char* name, std::span<const char* const> items) {
    auto* choice = Named(new QComboBox, name);
    for (const char* item : items) {
        choice->addItem(item);
    }
    return choice;
}

// The range starts at 0; a larger value set by showRule is clamped by QSpinBox, e.g. a stored font
// size of 90 shows as 72.
QSpinBox* numberField(const char* name, int most) {
    auto* field = Named(new QSpinBox, name);
    field->setRange(0, most);
    return field;
}

}  // namespace

// store_ receives both table names, the station's reloadPdfRules, storeRule as the callback that
// stores the kind's fields, and reloadRules as the callback that reselects a kind and key;
// ApplyRules, DeleteDocumentType, AddKeyRow and DeleteKeyRow all work through it. Each widget is
// created here, before the build functions place it.
PdfRulesPage::PdfRulesPage(station::Station& station, station::StationView& ui, QWidget* parent)
    : QWidget(parent),
      station_(station),
      store_{station,
             ui,
             "DocType",
             "DocTypeItem",
             &station::Station::reloadPdfRules,
             [this] { storeRule(); },
             [this](std::int64_t dtid, std::int64_t itemid) { reloadRules(dtid, static_cast<int>(itemid)); }},
      types_(RuleGrid("grdDocType")),
      docType_(Named(new QLineEdit, "edtPdfDocType")),
      printer_(Named(new QComboBox, "cbPrinter")),
      signPosition_(Named(new QLineEdit, "edtSignPosition")),
      signSplit_(Named(new QCheckBox("Signature Split"), "chkSignSplit")),
      saveCopy_(Named(new QCheckBox("Save Signed Copies"), "chkSaveCopy")),
      copyNum_(numberField("seCopyNum", 99)),
      originalMark_(Named(new QCheckBox("Add Original Mark"), "chkOriginalMark")),
      originalText_(Named(new QLineEdit, "edtOriginalText")),
      copyMark_(Named(new QCheckBox("Add Copy Mark"), "chkCopyMark")),
      copyText_(Named(new QLineEdit, "edtCopyText")),
      signType_(Named(new QLineEdit, "edtSignType")),
      signPage_(fixedChoice("cbSignPage", kSignPages)),
      signFontSize_(numberField("seSignFontSize", 72)),
      pageRotate_(fixedChoice("cbPageRotate", kPageRotations)),
      keys_(RuleGrid("grdDocTypeItem")),
      keyArea_(Named(new QCheckBox("Set Area"), "chkSetKeyArea")),
      dataArea_(Named(new QCheckBox("Set Area"), "chkSetDataArea")),
      page_(Named(new QSpinBox, "sePage")),
      pageFile_(new QLabel),
      progress_(new QLabel),
      view_(new PdfPageView),
      wordGrid_(RuleGrid("grdPdfText")) {
    // Only placeSignature and showRule set the position text, so the field is read-only.
    signPosition_->setReadOnly(true);
    // Off until openSample has page files to show; while it is off, drawArea stores page 1.
    page_->setEnabled(false);
    // The word grid only lists the shown page's words; they are not edited here.
    wordGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The two areas are drawn one at a time: ticking one clears the other.
    connect(keyArea_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            dataArea_->setChecked(false);
        }
    });
    connect(dataArea_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            keyArea_->setChecked(false);
        }
    });
    // Each page change loads that page's image, file name and words from Temp.
    connect(page_, &QSpinBox::valueChanged, this, [this](int page) { showPage(page); });
    // The view reports a placed press and a drawn area in image pixels; both handlers turn them
    // into points.
    connect(view_, &PdfPageView::positionPlaced, this, &PdfRulesPage::placeSignature);
    connect(view_, &PdfPageView::areaDrawn, this, &PdfRulesPage::drawArea);
    // Any move to another kind refills the editors and the key rows.
    connect(types_, &QTableWidget::currentCellChanged, this, [this] { showRule(); });

    auto* rules = new QWidget;
    auto* rulesLayout = new QVBoxLayout(rules);
    rulesLayout->setContentsMargins(0, 0, 0, 0);
    rulesLayout->addWidget(buildTypeList(), 1);
    rulesLayout->addWidget(buildTypeFields());
    rulesLayout->addWidget(buildKeyGrid(), 1);
    // The rule's fields are taller than a small screen leaves the page; they
    // scroll rather than push the tab (and the TXT tab beside it) off the screen.
    auto* rulesScroll = new QScrollArea;
    rulesScroll->setWidget(rules);
    rulesScroll->setWidgetResizable(true);
    rulesScroll->setFrameShape(QFrame::NoFrame);
    // The rules side gets one share of the width and the sample side two.
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(rulesScroll);
    split->addWidget(buildSampleView());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(split);
}

QWidget* PdfRulesPage::buildTypeList() {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(types_);
    layout->addLayout(ButtonRow({{"btnPdfTypeAdd", "Add", [this] { addDocumentType(); }},
                                 {"btnPdfTypeDelete", "Delete", [this] { deleteDocumentType(); }}}));
    return list;
}

// Apply is the only way the fields in this group reach the store; Set Position arms the page view
// rather than storing anything.
QWidget* PdfRulesPage::buildTypeFields() {
    auto* group = Named(new QGroupBox("Document Type"), "gbPdfDocType");
    auto* form = new QFormLayout(group);
    form->addRow(NamedLabel("lblPdfDocType", "Document Type"), docType_);
    form->addRow(NamedLabel("lblPrinter", "Printer"), printer_);
    auto* position = new QHBoxLayout;
    position->addWidget(signPosition_);
    auto* place = NamedButton("btnSetPosition", "Set Position");
    connect(place, &QPushButton::clicked, this, &PdfRulesPage::armPlacement);
    position->addWidget(place);
    form->addRow(NamedLabel("lblSignPosition", "Signature Position"), position);
    form->addRow(QString(), signSplit_);
    form->addRow(QString(), saveCopy_);
    form->addRow(NamedLabel("lblCopyNum", "Copies No."), copyNum_);
    // Each mark check box stands as the label of its own text field.
    form->addRow(originalMark_, originalText_);
    form->addRow(copyMark_, copyText_);
    form->addRow(NamedLabel("lblSignType", "Signature Type"), signType_);
    form->addRow(NamedLabel("lblSignPage", "Sign Page"), signPage_);
    form->addRow(NamedLabel("lblSignFontSize", "Signature Font Size"), signFontSize_);
    form->addRow(NamedLabel("lblPageRotate", "Page Rotate"), pageRotate_);
    auto* applyButton = NamedButton("btnPdfApply", "Apply");
    connect(applyButton, &QPushButton::clicked, this, &PdfRulesPage::apply);
    form->addRow(QString(), applyButton);
    return group;
}

// The two Set Area boxes choose which columns of the selected key row the next drawn area fills.
QWidget* PdfRulesPage::buildKeyGrid() {
    auto* group = Named(new QGroupBox("Key Areas"), "gbPdfKeys");
    auto* areas = new QHBoxLayout;
    areas->addWidget(NamedLabel("lblKeyArea", "Key"));
    areas->addWidget(keyArea_);
    areas->addSpacing(16);
    areas->addWidget(NamedLabel("lblDataArea", "Data"));
    areas->addWidget(dataArea_);
    areas->addStretch();
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(areas);
    layout->addWidget(keys_);
    layout->addLayout(ButtonRow({{"btnPdfKeyAdd", "Add Key", [this] { addKey(); }},
                                 {"btnPdfKeyDelete", "Delete Key", [this] { deleteKey(); }}}));
    return group;
}

QWidget* PdfRulesPage::buildSampleView() {
    auto* select = NamedButton("btnSelect", "Select");
    connect(select, &QPushButton::clicked, this, &PdfRulesPage::selectSample);
    auto* bar = new QHBoxLayout;
    bar->addWidget(select);
    bar->addWidget(NamedLabel("lblPage", "Page"));
    bar->addWidget(page_);
    // The progress label takes the spare width of the bar.
    bar->addWidget(progress_, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(view_);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(scroll);
    split->addWidget(wordGrid_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({3000, 1000});  // the page image first; the words take the rest
    auto* sample = new QWidget;
    auto* layout = new QVBoxLayout(sample);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(pageFile_);
    layout->addWidget(split, 1);
    return sample;
}

// SetHeaders captions both rule grids from resource names. The word grid's coordinate headers stay
// untranslated, and its 12 columns match the 3 texts, 8 coordinates and word text that showPage
// writes.
void PdfRulesPage::recaption() {
    SetHeaders(*types_, {"ResDocTypedtid", "ResDocTypeDocType"});
    SetHeaders(*keys_, {"ResDocTypeItemitemid", "ResDocTypeItemKeyType", "ResDocTypeItemKeyPos",
                        "ResDocTypeItemKeyText", "ResDocTypeItemKeyDataPos", "ResDocTypeItemKeyDataText",
                        "ResDocTypeItemPageNum"});
    wordGrid_->setColumnCount(12);
    wordGrid_->setHorizontalHeaderLabels({sectionText("sPdfFontName", "Font Name"), sectionText("sPdfColor", "Color"),
                                          sectionText("sPdfFontSize", "Font Size"), "x1", "y1", "x2", "y2", "x3", "y3",
                                          "x4", "y4", sectionText("sPdfText", "Text")});
}

void PdfRulesPage::refresh() {
    recaption();
    // filling_ is held while the printer list is rebuilt, as showRule holds it while it fills the
    // editors.
    filling_ = true;
    printer_->clear();
    printer_->addItem(kNoPrinter);
    printer_->addItems(QPrinterInfo::availablePrinterNames());
    filling_ = false;
    // The selected kind is read before the reload so that it stays selected; with none, 0 is
    // passed.
    const auto* rule = currentRule();
    reloadRules(rule != nullptr ? rule->dtid : 0);
}

// openSample removes earlier page files from this folder and writes new ones; showPage reads them
// from it.
std::string PdfRulesPage::tempFolder() const { return station_.home() + "Temp/"; }

// May be null when no kind row is current; each caller here checks for that.
const station::TPdfRule* PdfRulesPage::currentRule() const {
    return CurrentRule(*types_, rules_);
}

void PdfRulesPage::reloadRules(std::int64_t selectDtid, int selectItemid) {
    // rules_ is replaced as a whole, so a pointer from currentRule taken before this call must not
    // be used after it.
    rules_ = station_.data().LoadPdfRules();
    // FillRuleGrid picks the row of selectDtid, and showRule then fills the editors and key rows
    // from it.
    FillRuleGrid(*types_, rules_, selectDtid);
    showRule();
    const auto* rule = currentRule();
    // Makes current the key row whose itemid equals selectItemid; an id that is not found changes
    // no selection.
    for (int row = 0; rule != nullptr && row < static_cast<int>(rule->items.size()); ++row) {
        if (rule->items[static_cast<std::size_t>(row)].itemid == selectItemid) {
            keys_->setCurrentCell(row, 0);
        }
    }
}

void PdfRulesPage::showRule() {
    const auto* rule = currentRule();
    // filling_ stays set until the end, so the key type combos created below do not store anything
    // while the rows are built.
    filling_ = true;
    // With no kind selected, an empty rule fills the editors, which are then disabled.
    const station::TPdfRule empty;
    const auto& shown = rule != nullptr ? *rule : empty;
    docType_->setText(DisplayText(shown.DocType));
    // Example: a stored printer "Lab" that is not installed is appended and then selected, so the
    // next storeRule writes the same name back.
    if (printer_->findText(DisplayText(shown.PrinterName)) < 0 && !shown.PrinterName.empty()) {
        printer_->addItem(DisplayText(shown.PrinterName));  // a printer this system lacks stays as stored
    }
    // A name that is not found gives -1, and max turns that into index 0, the "NONE" entry.
    printer_->setCurrentIndex(std::max(0, printer_->findText(DisplayText(shown.PrinterName))));
    // A position of 0/0 counts as not placed and shows an empty field.
    const bool placed = shown.SignX != 0 || shown.SignY != 0;
    signPosition_->setText(placed ? QString::fromStdString(station::PositionText({shown.SignX, shown.SignY}))
                                  : QString());
    signSplit_->setChecked(shown.SignSplit != 0);
    saveCopy_->setChecked(shown.flgSaveCopy);
    copyNum_->setValue(shown.SaveCopyNum);
    originalMark_->setChecked(shown.flgAddOriginalMark);
    originalText_->setText(DisplayText(shown.OriginalMarkText));
    copyMark_->setChecked(shown.flgAddCopyMark);
    copyText_->setText(DisplayText(shown.CopyMarkText));
    signType_->setText(DisplayText(shown.SignType));
    signPage_->setCurrentIndex(static_cast<int>(shown.signPage));
    // toInt yields 0 for a text that is not a number.
    signFontSize_->setValue(QString::fromStdString(shown.SignFontSize).toInt());
    pageRotate_->setCurrentIndex(std::max(0, pageRotate_->findText(QString::fromStdString(shown.PageRotate))));

    // Columns: 0 item id, 1 type combo, 2 and 3 key area and text, 4 and 5 data area and text
    // through showKeyData, 6 page.
    keys_->setRowCount(static_cast<int>(shown.items.size()));
    for (int row = 0; row < static_cast<int>(shown.items.size()); ++row) {
        const auto& key = shown.items[static_cast<std::size_t>(row)];
        keys_->setItem(row, 0, ReadOnlyItem(QString::number(key.itemid)));
        // Each row gets its own combo, and the lambda captures the row number so storeKeyType
        // knows which key to update.
        auto* type = fixedChoice("", kKeyTypes);
        // A type not in kKeyTypes makes findText return -1 and leaves the combo empty.
        type->setCurrentIndex(type->findText(DisplayText(key.KeyType)));
        connect(type, &QComboBox::currentIndexChanged, this, [this, row] {
            if (!filling_) {
                storeKeyType(row);
            }
        });
        keys_->setCellWidget(row, 1, type);
        keys_->setItem(row, 2, ReadOnlyItem(positionShown(key.KeyPos)));
        keys_->setItem(row, 3, ReadOnlyItem(DisplayText(key.KeyText)));
        showKeyData(row, key);
        keys_->setItem(row, 6, ReadOnlyItem(QString::number(key.PageNum)));
    }
    keys_->resizeColumnToContents(1);
    // Each editor, the key grid included, can be used only while a kind is selected.
    for (QWidget* editor : std::initializer_list<QWidget*>{docType_, printer_, signSplit_, saveCopy_, copyNum_,
                                                          originalMark_, originalText_, copyMark_, copyText_,
                                                          signType_, signPage_, signFontSize_, pageRotate_, keys_}) {
        editor->setEnabled(rule != nullptr);
    }
    filling_ = false;
}

void PdfRulesPage::storeRule() {
    const auto* rule = currentRule();
    // Nothing is stored while no kind is selected.
    if (rule == nullptr) {
        return;
    }
    // Writes the kind's fields to its DocType row, with item id 0. Free texts go through
    // Cp1253Text and the printer through StationText; combos are stored as their shown texts and
    // spinners as decimal texts. SignPosition is not written here: placeSignature stores it as
    // soon as it is placed.
    station_.data().UpdateRuleRow(
        "DocType", rule->dtid, 0,
        {{"DocType", Cp1253Text(docType_->text())},
         {"PrinterName", StationText(printer_->currentText())},
         {"SignSplit", flag(*signSplit_)},
         {"flgSaveCopy", flag(*saveCopy_)},
         {"SaveCopyNum", std::to_string(copyNum_->value())},
         {"flgAddOriginalMark", flag(*originalMark_)},
         {"OriginalMarkText", Cp1253Text(originalText_->text())},
         {"flgAddCopyMark", flag(*copyMark_)},
         {"CopyMarkText", Cp1253Text(copyText_->text())},
         {"SignType", Cp1253Text(signType_->text())},
         {"SignPageSelection", signPage_->currentText().toStdString()},
         {"SignFontSize", std::to_string(signFontSize_->value())},
         {"PageRotate", pageRotate_->currentText().toStdString()}});
}

void PdfRulesPage::storeKeyType(int row) {
    const auto* rule = currentRule();
    auto* type = qobject_cast<QComboBox*>(keys_->cellWidget(row, 1));
    // Gives up when no kind is selected, when the row has no combo, or when the row lies outside
    // the kind's items.
    if (rule == nullptr || type == nullptr || row < 0 || row >= static_cast<int>(rule->items.size())) {
        return;
    }
    // The cached item in rules_ is changed as well, so showKeyData below and later fills see the
    // new type without a reload.
    auto& key = rules_[static_cast<std::size_t>(types_->currentRow())].items[static_cast<std::size_t>(row)];
    key.KeyType = type->currentText().toStdString();
    station_.data().UpdateRuleRow("DocTypeItem", rule->dtid, key.itemid, {{"KeyType", key.KeyType}});
    showKeyData(row, key);
}

// The data area and its text stay stored on a "Document Key" row but are not shown there.
void PdfRulesPage::showKeyData(int row, const station::TPdfRuleItem& key) {
    // The test is on the stored text, so only a type that reads exactly "Document Key" hides
    // columns 4 and 5; storeKeyType runs this again after each type change, e.g. switching a row
    // to "Document Key" blanks both cells at once.
    const bool shown = key.KeyType != kDocumentKey;
    keys_->setItem(row, 4, ReadOnlyItem(shown ? positionShown(key.KeyDataPos) : QString()));
    keys_->setItem(row, 5, ReadOnlyItem(shown ? DisplayText(key.KeyDataText) : QString()));
}

// ApplyRules gets the current kind, which may be null, and works through store_.
void PdfRulesPage::apply() { ApplyRules(store_, currentRule()); }

void PdfRulesPage::addDocumentType() {
    // A new kind starts with the "NONE" printer, the first sign page and rotation "0", so showRule
    // finds each of these values in its list.
    const auto dtid = station_.data().InsertRuleRow(
        "DocType", {{"PrinterName", kNoPrinter}, {"SignPageSelection", kSignPages[0]}, {"PageRotate", "0"}});
    // The reload selects the new dtid; the name field then takes focus for typing.
    reloadRules(dtid);
    docType_->setFocus();
}

void PdfRulesPage::deleteDocumentType() { DeleteDocumentType(store_, currentRule()); }

// The new key row starts with no values.
void PdfRulesPage::addKey() { AddKeyRow(store_, currentRule(), {}); }

void PdfRulesPage::deleteKey() { DeleteKeyRow(store_, currentRule(), keys_->currentRow()); }

void PdfRulesPage::selectSample() {
    // The filter is a translatable section text; a cancelled dialog gives an empty name and
    // nothing is opened.
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      sectionText("sPdfFilter", "Pdf files(*.pdf);;All files(*.*)"));
    if (!file.isEmpty()) {
        openSample(file.toStdString());
    }
}

bool PdfRulesPage::openSample(const std::string& path) {
    const std::string temp = tempFolder();
    // Earlier page files are removed and the spinner is turned off first, so a failed open leaves
    // no stale pages to show.
    RemoveSamplePages(temp);
    page_->setEnabled(false);
    // A readable PDF with no pages is refused as well; the view, the word list and both labels are
    // cleared.
    if (!sample_.open(path) || sample_.pageCount() == 0) {
        view_->setImage(QImage());
        pageWords_.clear();
        wordGrid_->setRowCount(0);
        pageFile_->clear();
        progress_->clear();
        return false;
    }
    // Kept unconverted so that WithNumbers fills its two %d with the page and the count before
    // DisplayText runs; e.g. page 3 of 10 gives "Process page 3/10" in English.
    const std::string processing = storedSectionText("sProcessPage", "Process page %d/%d");
    // WriteSamplePages reports each (page, count) through this callback; user input is left out of
    // the event processing, so no click acts while pages are still being written.
    WriteSamplePages(sample_, temp, [&](int page, int count) {
        progress_->setText(DisplayText(WithNumbers(processing, {std::to_string(page), std::to_string(count)})));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // the window shows the progress
    });
    {
        // Blocked so that setRange and setValue do not run showPage: with a value of 3 left over
        // and a two-page sample, setRange would clamp to 2 and show that page. showPage(1) below
        // runs once instead.
        const QSignalBlocker quiet(page_);
        page_->setRange(1, sample_.pageCount());
        page_->setValue(1);
    }
    page_->setEnabled(true);
    showPage(1);
    return true;
}

void PdfRulesPage::showPage(int page) {
    const std::string temp = tempFolder();
    pageFile_->setText(QString::fromStdString(SamplePagePdf(temp, page)));
    // The image is the PNG that openSample wrote, not a fresh rendering of the sample.
    const QImage image(QString::fromStdString(SamplePageImage(temp, page)));
    view_->setImage(image);
    // The image's width and height decide the orientation that placeSignature and drawArea use to
    // turn pixels into points.
    orientation_ = station::OrientationOf(image.width(), image.height());
    pageWords_ = sample_.words(page);
    wordGrid_->setRowCount(static_cast<int>(pageWords_.size()));
    for (int row = 0; row < static_cast<int>(pageWords_.size()); ++row) {
        const auto& w = pageWords_[static_cast<std::size_t>(row)];
        // Columns 0 to 2 hold font name, color and size, 3 to 10 the four corners, and 11 the word
        // text.
        int column = 0;
        for (const auto& text : {w.FontName, w.Color, w.FontSize}) {
            wordGrid_->setItem(row, column++, new QTableWidgetItem(QString::fromStdString(text)));
        }
        for (const double value : {w.x1, w.y1, w.x2, w.y2, w.x3, w.y3, w.x4, w.y4}) {
            wordGrid_->setItem(row, column++, new QTableWidgetItem(QString::fromStdString(station::PointText(value))));
        }
        wordGrid_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(w.strText)));
    }
    wordGrid_->resizeColumnsToContents();
    // The page's word table is written to Temp again each time a page is shown.
    WriteWordTable(temp, pageWords_);
}

void PdfRulesPage::armPlacement() {
    // Without a page image there is nothing to place on; the split flag is passed on to the view.
    if (!view_->image().isNull()) {
        view_->armPlacement(signSplit_->isChecked());
    }
}

void PdfRulesPage::placeSignature(QPoint pixel) {
    // Pixels become points from the image width and the orientation that showPage found.
    const auto point = station::PixelToPoint(pixel.x(), pixel.y(), view_->image().width(), orientation_);
    const std::string position = station::PositionText(point);
    signPosition_->setText(QString::fromStdString(position));
    // The position is stored at once, without Apply; with no kind selected it is only shown.
    if (const auto* rule = currentRule()) {
        station_.data().UpdateRuleRow("DocType", rule->dtid, 0, {{"SignPosition", position}});
    }
}

void PdfRulesPage::drawArea(QPoint press, QPoint release) {
    const auto* rule = currentRule();
    // A drawn area does nothing unless a kind is selected and one Set Area box is ticked.
    if (rule == nullptr || (!keyArea_->isChecked() && !dataArea_->isChecked())) {
        return;
    }
    const int width = view_->image().width();
    // Both corners become points before AreaBetween builds the area from them.
    const auto area = station::AreaBetween(station::PixelToPoint(press.x(), press.y(), width, orientation_),
                                           station::PixelToPoint(release.x(), release.y(), width, orientation_));
    // The shown page's words inside the area become the stored text, encoded with Cp1253Text like
    // the other free texts.
    const std::string text = Cp1253Text(QString::fromStdString(station::TextInside(pageWords_, area, orientation_)));
    // The key box decides the columns: KeyPos and KeyText when it is ticked, KeyDataPos and
    // KeyDataText otherwise.
    const bool key = keyArea_->isChecked();
    station::TRowValues values{{key ? "KeyPos" : "KeyDataPos", station::AreaText(area)},
                               {key ? "KeyText" : "KeyDataText", text},
                               {"PageNum", std::to_string(page_->isEnabled() ? page_->value() : 1)}};
    // dtid is copied because reloadRules replaces rules_, which rule points into.
    const auto dtid = rule->dtid;
    const int row = keys_->currentRow();
    std::int64_t itemid = 0;
    // A selected key row is updated; with none selected, a new DocTypeItem row is inserted under
    // this kind and its id is kept.
    if (row >= 0 && row < static_cast<int>(rule->items.size())) {
        itemid = rule->items[static_cast<std::size_t>(row)].itemid;
        station_.data().UpdateRuleRow("DocTypeItem", dtid, itemid, values);
    } else {
        values["dtid"] = std::to_string(dtid);
        itemid = station_.data().InsertRuleRow("DocTypeItem", values);
    }
    // Both boxes are cleared, so the next drag stores nothing until a box is ticked again.
    keyArea_->setChecked(false);
    dataArea_->setChecked(false);
    // The reload selects the same kind and the changed or new key row.
    reloadRules(dtid, static_cast<int>(itemid));
}

}  // namespace seal::gui
