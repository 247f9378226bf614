/*
 * Builds the sign-rules window: a TXT page edited here and a PDF page that PdfRulesPage handles.
 * The TXT page lists document types in types_, and a change of row makes showRule copy that rule
 * into the editors and the key grid. A key's kind or text is written at once by storeKey. The
 * type's own fields are written by storeRule only through store_.storeTyped, that is on Apply or
 * Save and before a key is added or deleted. After each store the rules are read again into rules_
 * and the same dtid is selected again. The key grid's signals check filling_, so filling the grid
 * from code never writes back.
 */
#include "sealdesk/gui/signruleswindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <string>

#include "common/locale.h"
#include "sealdesk/road/textrules.h"
#include "sealdesk/gui/displaytext.h"
#include "sealdesk/gui/formcaptions.h"
#include "sealdesk/gui/rulewidgets.h"

namespace seal::gui {
namespace {

// The named texts of a choice's captions, in the order of their codes (1, 2).
constexpr std::array<const char*, 2> kETypeCaptions{"seTypeSplitString", "seTypeUserDefine"};
constexpr std::array<const char*, 2> kEFlagPosCaptions{"seFlagPosFirst", "seFlagPosLast"};
// Index 0 of each array is also the value a new type or key is inserted with (addDocumentType,
// addKey).
constexpr std::array<const char*, 2> kRuleKindCaptions{"sSignRuleInclude", "sSignRuleExclude"};

// The index of a code (1, 2) among the captions; -1 for any other.
int choiceOf(int code) { return code == 1 || code == 2 ? code - 1 : -1; }

}  // namespace

// store_ connects the shared helpers to this page: TxtDocType and TxtDocTypeItem as its tables,
// reloadTextRules as the station's re-read, storeRule as the typed-field store, and a page reload
// that selects the dtid again and ignores the key itemid.
SignRulesWindow::SignRulesWindow(station::Station& station, station::StationView& ui, QWidget* parent)
    : QWidget(parent),
      station_(station),
      store_{station,
             ui,
             "TxtDocType",
             "TxtDocTypeItem",
             &station::Station::reloadTextRules,
             [this] { storeRule(); },
             [this](std::int64_t dtid, std::int64_t /*itemid*/) { reloadRules(dtid); }},
      types_(RuleGrid("grdTxtDocType")),
      docType_(Named(new QLineEdit, "edtDocType")),
      esd_(Named(new QComboBox, "cbEsdNo")),
      codePage_(Named(new QComboBox, "cbCodePage")),
      eType_(Named(new QComboBox, "cbEType")),
      eStr_(Named(new QLineEdit, "edtEStr")),
      hex_(Named(new QCheckBox("Hex"), "chkHex")),
      eFlagStd_(Named(new QLineEdit, "edtEFlagStd")),
      eFlagEtd_(Named(new QLineEdit, "edtEFlagEtd")),
      eFlagSep_(Named(new QLineEdit, "edtEFlagSep")),
      eFlagPos_(Named(new QComboBox, "cbEFlagPos")),
      keys_(RuleGrid("grdKeys")),
      pdf_(new PdfRulesPage(station, ui)) {
    setWindowTitle("Sign Rules Setup");
    auto* pages = Named(new QTabWidget, "pcSignRules");
    pages->addTab(buildTxtPage(), "TXT");
    pages->addTab(Named(pdf_, "tsPdf"), "PDF");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    // FillRuleGrid blocks this signal while it refills, which is why reloadRules calls showRule
    // itself. A user's row change reaches showRule through here, and fields of the previous type
    // that were typed but not applied are replaced, not stored.
    connect(types_, &QTableWidget::currentCellChanged, this, [this] { showRule(); });
    // recaption also fills the eType and eFlagPos choices, which stay empty until then.
    recaption();
}

QWidget* SignRulesWindow::buildTxtPage() {
    auto* page = Named(new QWidget, "tsTxt");
    QHBoxLayout* navigator = ButtonRow({{"btnTypeAdd", "Add", [this] { addDocumentType(); }},
                                        {"btnTypeDelete", "Delete", [this] { deleteDocumentType(); }}});
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(types_);
    leftLayout->addLayout(navigator);

    auto* details = Named(new QTabWidget, "pcTxtDocType");
    details->addTab(buildDocumentTypePage(), "Document Type");
    details->addTab(buildEFilePage(), "eFile Flag Set");
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(details);
    rightLayout->addWidget(buildKeyGrid(), 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    // A stretch of 1 against 2 gives the detail side two thirds of the spare width.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(split);
    return page;
}

QWidget* SignRulesWindow::buildDocumentTypePage() {
    auto* page = Named(new QWidget, "tsDocumentType");
    auto* form = new QFormLayout;
    form->addRow(NamedLabel("lblDocType", "Document Type"), docType_);
    form->addRow(NamedLabel("lblEsdNo", "Select ESD"), esd_);
    form->addRow(NamedLabel("lblCodePage", "Document Code Page"), codePage_);
    auto* applyButton = NamedButton("btnApply", "Apply");
    // Apply here and Save on the eFile page both run apply, which stores the typed fields of both
    // tabs together.
    connect(applyButton, &QPushButton::clicked, this, &SignRulesWindow::apply);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(applyButton, 0, Qt::AlignRight);
    layout->addStretch();
    return page;
}

QWidget* SignRulesWindow::buildEFilePage() {
    auto* page = Named(new QWidget, "tsEFileFlagSet");
    auto* typeForm = new QFormLayout;
    typeForm->addRow(NamedLabel("lblEType", "eFile Type"), eType_);

    auto* signal = Named(new QGroupBox("Split string"), "gbSplitString");
    auto* signalForm = new QFormLayout(signal);
    signalForm->addRow(NamedLabel("lblEStr", "E file split string"), eStr_);
    signalForm->addRow(QString(), hex_);

    auto* delimiters = Named(new QGroupBox("User define"), "gbUserDefine");
    auto* delimiterForm = new QFormLayout(delimiters);
    delimiterForm->addRow(NamedLabel("lblEFlagStd", "E Flag Begin"), eFlagStd_);
    delimiterForm->addRow(NamedLabel("lblEFlagEtd", "E Flag End"), eFlagEtd_);
    delimiterForm->addRow(NamedLabel("lblEFlagSep", "E Column Split String"), eFlagSep_);
    delimiterForm->addRow(NamedLabel("lblEFlagPos", "Search"), eFlagPos_);

    auto* saveButton = NamedButton("btnSave", "Save");
    connect(saveButton, &QPushButton::clicked, this, &SignRulesWindow::apply);
    auto* groups = new QHBoxLayout;
    groups->addWidget(signal);
    groups->addWidget(delimiters);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(typeForm);
    layout->addLayout(groups);
    layout->addWidget(saveButton, 0, Qt::AlignRight);
    layout->addStretch();
    return page;
}

QWidget* SignRulesWindow::buildKeyGrid() {
    auto* group = Named(new QGroupBox("Field Key Set"), "gbFieldKeySet");
    QHBoxLayout* buttons = ButtonRow({{"btnKeyAdd", "Add Key", [this] { addKey(); }},
                                      {"btnKeyDelete", "Delete Key", [this] { deleteKey(); }}});
    // itemChanged also fires while showRule sets the items, hence the filling_ check. A user's
    // edit of a key text stores its row at once.
    connect(keys_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_) {
            storeKey(item->row());
        }
    });
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(keys_);
    layout->addLayout(buttons);
    return group;
}

// Each show recaptions and reads the ESD list and the rules again, so changes made while the
// window was hidden appear.
void SignRulesWindow::showEvent(QShowEvent* /*event*/) { refresh(); }

void SignRulesWindow::recaption() {
    LocalizeWindow(*this, kSignRulesForm, station_.home());
    SetHeaders(*types_, {"ResTxtDocTypedtid", "ResTxtDocTypeDocType"});
    SetHeaders(*keys_, {"ResTxtDocTypeItemitemid", "ResTxtDocTypeItemRuleKind", "ResTxtDocTypeItemKeyText"});
    fillChoices();
    pdf_->recaption();
    station_.data().RecaptionTextRules();
}

void SignRulesWindow::fillChoices() {
    filling_ = true;
    FillCaptions(*eType_, kETypeCaptions);
    FillCaptions(*eFlagPos_, kEFlagPosCaptions);
    filling_ = false;
}

void SignRulesWindow::refresh() {
    recaption();
    filling_ = true;
    esd_->clear();
    for (const auto& esd : station_.config().esdList) {
        esd_->addItem(DisplayText(esd.EsdNo));
    }
    // Only the key Ctrl+Alt+5 offers the other code page, each time anew.
    codePage_->clear();
    codePage_->addItem(station::kDocumentCodePage);
    filling_ = false;
    const auto* rule = currentRule();
    // The dtid is read before the reload and then selected again. When no rule has it,
    // FillRuleGrid takes the first row.
    reloadRules(rule != nullptr ? rule->dtid : 0);
    pdf_->refresh();
}

// Example: with only the document code page listed, the alternate one is added; with both listed,
// the second is removed, so each call switches between the two.
void SignRulesWindow::toggleCodePage() {
    if (codePage_->count() == 1) {
        codePage_->addItem(kAlternateCodePage);
    } else if (codePage_->count() == 2) {
        codePage_->removeItem(1);
    }
}

const station::TTextRule* SignRulesWindow::currentRule() const {
    return CurrentRule(*types_, rules_);
}

void SignRulesWindow::reloadRules(std::int64_t selectDtid) {
    // rules_ is replaced as a whole, so any rule pointer obtained from currentRule before this
    // call no longer points into the new list.
    rules_ = station_.data().LoadTextRules().documents;
    FillRuleGrid(*types_, rules_, selectDtid);
    showRule();
}

void SignRulesWindow::showRule() {
    const auto* rule = currentRule();
    filling_ = true;
    // With no current rule, the editors show a default TTextRule's values and are disabled below.
    const station::TTextRule empty;
    const auto& shown = rule != nullptr ? *rule : empty;
    docType_->setText(DisplayText(shown.DocType));
    // findText gives -1 for an ESD or code page that is not listed, which leaves the choice with
    // no current item. For the code page, storeRule then keeps the row's stored value.
    esd_->setCurrentIndex(esd_->findText(DisplayText(shown.EsdNo)));
    codePage_->setCurrentIndex(codePage_->findText(DisplayText(shown.cpSrc)));
    // Example: eType 2 selects index 1, the second caption, and a code other than 1 or 2 selects
    // nothing.
    eType_->setCurrentIndex(choiceOf(shown.eType));
    eStr_->setText(DisplayText(shown.eStr));
    // Checked only when FlageHex is exactly 1.
    hex_->setChecked(shown.FlageHex == 1);
    eFlagStd_->setText(DisplayText(shown.eFlagStd));
    eFlagEtd_->setText(DisplayText(shown.eFlagEtd));
    eFlagSep_->setText(DisplayText(shown.eFlagSep));
    eFlagPos_->setCurrentIndex(choiceOf(shown.eFlagPos));

    keys_->setRowCount(static_cast<int>(shown.items.size()));
    for (int row = 0; row < static_cast<int>(shown.items.size()); ++row) {
        const auto& key = shown.items[static_cast<std::size_t>(row)];
        keys_->setItem(row, 0, ReadOnlyItem(QString::number(key.itemid)));
        // Each row gets a fresh kind combo. A cell widget placed by setCellWidget replaces and
        // deletes the one that was there before.
        auto* kind = new QComboBox;
        FillCaptions(*kind, kRuleKindCaptions);
        kind->setCurrentIndex(choiceOf(key.RuleKindId));
        // Connected after the combo is filled and set, so building it does not store. row is
        // captured by value; it stays correct because every add or delete of a key ends in a
        // reload that rebuilds these combos.
        connect(kind, &QComboBox::currentIndexChanged, this, [this, row] {
            if (!filling_) {
                storeKey(row);
            }
        });
        keys_->setCellWidget(row, 1, kind);
        keys_->setItem(row, 2, new QTableWidgetItem(DisplayText(key.KeyText)));
    }
    keys_->resizeColumnToContents(1);
    for (QWidget* editor : std::initializer_list<QWidget*>{docType_, esd_, codePage_, eType_, eStr_, hex_, eFlagStd_,
                                                          eFlagEtd_, eFlagSep_, eFlagPos_, keys_}) {
        // With no type, every editor and the key grid are disabled. The Add, Delete and Apply
        // buttons stay enabled and rely on the null checks in the helpers.
        editor->setEnabled(rule != nullptr);
    }
    filling_ = false;
}

void SignRulesWindow::storeRule() {
    const auto* rule = currentRule();
    if (rule == nullptr) {
        return;
    }
    // Text fields are converted with Cp1253Text, the ESD and the code page with StationText, and
    // FlageHex is sent as "1" or "0".
    station::TRowValues values{
        {"DocType", Cp1253Text(docType_->text())},
        {"EsdNo", StationText(esd_->currentText())},
        {"FlageHex", hex_->isChecked() ? "1" : "0"},
        {"eStr", Cp1253Text(eStr_->text())},
        {"eFlagStd", Cp1253Text(eFlagStd_->text())},
        {"eFlagEtd", Cp1253Text(eFlagEtd_->text())},
        {"eFlagSep", Cp1253Text(eFlagSep_->text())},
    };
    // A choice left empty keeps what the row holds (a code page offered no longer, a code without a caption).
    if (codePage_->currentIndex() >= 0) {
        values["cpSrc"] = StationText(codePage_->currentText());
    }
    if (const int index = eType_->currentIndex(); index >= 0) {
        // The choices are stored as their caption in the current language (eTypeCap, eFlagPosCap),
        // not as the code 1 or 2.
        values["eTypeCap"] = Text(kETypeCaptions[static_cast<std::size_t>(index)]);
    }
    if (const int index = eFlagPos_->currentIndex(); index >= 0) {
        values["eFlagPosCap"] = Text(kEFlagPosCaptions[static_cast<std::size_t>(index)]);
    }
    // Only the stored row changes here. rules_ keeps the old values until the reload that every
    // caller of storeTyped runs afterwards.
    station_.data().UpdateRuleRow("TxtDocType", rule->dtid, 0, values);
}

void SignRulesWindow::storeKey(int row) {
    const auto* rule = currentRule();
    if (rule == nullptr || row < 0 || row >= static_cast<int>(rule->items.size())) {
        return;
    }
    station::TRowValues values;
    // qobject_cast gives null when the cell holds no combo. RuleKind is then left out, and the row
    // keeps its stored value.
    if (auto* kind = qobject_cast<QComboBox*>(keys_->cellWidget(row, 1)); kind != nullptr && kind->currentIndex() >= 0) {
        values["RuleKind"] = Text(kRuleKindCaptions[static_cast<std::size_t>(kind->currentIndex())]);
    }
    if (const auto* text = keys_->item(row, 2)) {
        values["KeyText"] = Cp1253Text(text->text());
    }
    const auto itemid = rule->items[static_cast<std::size_t>(row)].itemid;
    station_.data().UpdateRuleRow("TxtDocTypeItem", rule->dtid, itemid, values);
    // The copy in hand follows the row, so that a later store of the same row starts from it.
    auto& held = rules_[static_cast<std::size_t>(types_->currentRow())].items[static_cast<std::size_t>(row)];
    if (const auto kind = values.find("RuleKind"); kind != values.end()) {
        held.RuleKind = kind->second;
    }
    if (const auto text = values.find("KeyText"); text != values.end()) {
        held.KeyText = text->second;
    }
}

void SignRulesWindow::apply() { ApplyRules(store_, currentRule()); }

void SignRulesWindow::addDocumentType() {
    // A new type starts with the first caption of each choice, the document code page and the
    // first listed ESD (an empty string when none is listed), and then becomes the selected row.
    const auto dtid = station_.data().InsertRuleRow(
        "TxtDocType", {{"eTypeCap", Text(kETypeCaptions[0])},
                       {"eFlagPosCap", Text(kEFlagPosCaptions[0])},
                       {"cpSrc", station::kDocumentCodePage},
                       {"EsdNo", esd_->count() > 0 ? StationText(esd_->itemText(0)) : std::string()}});
    reloadRules(dtid);
    docType_->setFocus();
}

void SignRulesWindow::deleteDocumentType() { DeleteDocumentType(store_, currentRule()); }

void SignRulesWindow::addKey() {
    // The page reload ignores the new itemid, so the last row's text cell is made current here for
    // typing the new key.
    if (AddKeyRow(store_, currentRule(), {{"RuleKind", Text(kRuleKindCaptions[0])}})) {
        keys_->setCurrentCell(keys_->rowCount() - 1, 2);
    }
}

// currentRow() is -1 when no key cell is current, and DeleteKeyRow then does nothing.
void SignRulesWindow::deleteKey() { DeleteKeyRow(store_, currentRule(), keys_->currentRow()); }

}  // namespace seal::gui
