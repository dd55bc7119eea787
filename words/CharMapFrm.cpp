/*
 * Builds a modal dialog around a TCharMap and writes the chosen character into the editor it was
 * given. The list's entries carry the character set number as item data, which CmBxCharsetChange
 * hands to the map. The OK button and a double-click share BtnOKClick. The editor is held by
 * reference and must outlive the form.
 */
#include "words/CharMapFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "words/CharMap.h"

namespace kw::words {

using kw::ui::Named;

// The position of an entry matters: the constructor preselects index 4, DEFAULT_CHARSET, whose
// number 1 is also the character set a new TCharMap starts with. Inserting a row above it means
// changing that index.
const std::pair<const char*, int> TCharMapForm::kCharsets[18] = {
    {"ANSI_CHARSET", 0},         {"ARABIC_CHARSET", 178},  {"BALTIC_CHARSET", 186},  {"CHINESEBIG5_CHARSET", 136},
    {"DEFAULT_CHARSET", 1},      {"EASTEUROPE_CHARSET", 238}, {"GB2312_CHARSET", 134}, {"GREEK_CHARSET", 161},
    {"HANGEUL_CHARSET", 129},    {"HEBREW_CHARSET", 177},  {"JOHAB_CHARSET", 130},   {"MAC_CHARSET", 77},
    {"OEM_CHARSET", 255},        {"RUSSIAN_CHARSET", 204}, {"SHIFTJIS_CHARSET", 128}, {"SYMBOL_CHARSET", 2},
    {"THAI_CHARSET", 222},       {"TURKISH_CHARSET", 162}};

TCharMapForm::TCharMapForm(kw::richedit::TRichEdit& editor, QWidget* owner) : TGradientForm(owner), FEditor(editor) {
  setObjectName(QStringLiteral("CharMapForm"));
  setWindowTitle(QStringLiteral("    Insert Character"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  CharMap = Named<TCharMap>("CharMap", this);
  CharMap->setMinimumSize(500, 240);
  QFont font = editor.Font();
  CharMap->setFont(font);
  auto* panel = Named<QWidget>("BottomPanel", this);
  // A plain child widget does not paint its background by itself; without this the colour set
  // below would not show.
  panel->setAutoFillBackground(true);
  QPalette info = panel->palette();
  info.setColor(QPalette::Window, QColor(255, 255, 225));  // the tooltip yellow
  panel->setPalette(info);
  CmBxCharset = Named<QComboBox>("CmBxCharset", panel);
  CmBxCharset->setMaxVisibleItems(12);
  for (const auto& [name, number] : kCharsets) CmBxCharset->addItem(QString::fromLatin1(name), number);
  CmBxCharset->setCurrentIndex(4);
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), panel);
  BtnOK->setDefault(true);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), panel);
  auto* row = new QHBoxLayout(panel);
  row->addWidget(CmBxCharset);
  row->addStretch(1);
  row->addWidget(BtnOK);
  row->addWidget(BtnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the map has a stretch factor, so it takes the height the bar does not need.
  layout->addWidget(CharMap, 1);
  layout->addWidget(panel);

  // QComboBox emits activated only when the user chooses an entry, not when code sets the index.
  connect(CmBxCharset, &QComboBox::activated, this, &TCharMapForm::CmBxCharsetChange);
  connect(BtnOK, &QPushButton::clicked, this, &TCharMapForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  CharMap->OnDblClick = [this] { BtnOKClick(); };
}

void TCharMapForm::CmBxCharsetChange() { CharMap->SetFontCharset(CmBxCharset->currentData().toInt()); }

// The map's last cell yields empty text: nothing is inserted and no beep sounds. The window closes
// with mrOk in each case, even when the editor refuses the text.
void TCharMapForm::BtnOKClick() {
  const QString text = CharMap->SelectedText();
  // A full document takes nothing: a beep says so, as for a typed key.
  if (!text.isEmpty() && FEditor.Takes(text, FEditor.SelLength())) FEditor.SetSelText(text);
  else if (!text.isEmpty()) QApplication::beep();
  SetModalResult(kw::ui::mrOk);
}

void ShowCharacterMap(kw::richedit::TRichEdit& editor, QWidget* owner) {
  // The form lives on the stack and is destroyed when ShowModal returns.
  TCharMapForm form(editor, owner);
  kw::ui::ShowModal(form);
}

}  // namespace kw::words
