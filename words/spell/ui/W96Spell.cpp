/*
 * Builds the strip layout on top of TAbsSpellDialog and supplies its captions, its accent handling
 * and a known-word test. The constructor creates the widgets, stores them in the inherited
 * pointers and only then wires them. When the focus leaves the replacement box, eventFilter has
 * the text looked up in the shared dictionary, and the caption beside the "Spell Check" box
 * changes to match. ApplyLanguage and that test pick captions by the same LabelLanguage index.
 */
#include "words/spell/ui/W96Spell.h"

#include "platform/ui/Named.h"
#include "words/spell/Dictionary.h"
#include "words/spell/WordChars.h"
#include "words/spell/ui/Spell32.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kw::spell {
namespace {

using kw::ui::Named;

// Each row pairs an object name given in the constructor with one caption per language, in the
// same language order as kKnownWord below. Rename a widget and its row together.
constexpr TLabelRow kW96Labels[] = {
    {"lblSpellChk",
     {u"Spell Check", u"Spellingcontrole", u"Vérification", u"Rechtschreibprüfung", u"Verificar", u"Spell Check",
      u"Verificar"}},
    {"btnReplace", {u"&Replace", u"Vervang", u"&Remplacar", u"&Ersetze", u"Sostituisci", u"&Replace", u"Cambiar"}},
    {"btnReplaceAll",
     {u"Replace All", u"Volledig vervangen", u"Remplacar &Par", u"&Immer Ersetze", u"Sostituisci Tutti",
      u"Replace All", u"Cambiarlos"}},
    {"btnAdd", {u"&Add", u"Toevoegen", u"&Ajouter", u"&Einfügen", u"Aggiungi", u"&Add", u"Añadir"}},
    {"btnSkip", {u"Skip &Once", u"Negeer", u"&Ignorer", u"Ü&berspringe", u"Salta", u"Skip &Once", u"Saltar"}},
    {"btnSkipAll",
     {u"Skip &Always", u"Totaal negeren", u"Ignorer &Toujours", u"Immer Übe&rspringe", u"Salta Tutti",
      u"Skip &Always", u"Ignorar"}},
    {"btnClose", {u"&Done", u"Annuleren", u"&Fermer", u"&Schließen", u"Cancella", u"&Done", u"Cerrar"}},
};

// Indexed by LabelLanguage(). The size is fixed by kLanguageCount, so a language added there
// without a caption here would compile and leave a null entry.
constexpr const char16_t* kKnownWord[kLanguageCount] = {u"Word Found:", u"Gevonden:", u"Mot Trouve:",
                                                        u"Gefundenes Wort:", u"Trovato", u"Word Found:",
                                                        u"Encontrado"};
constexpr const char16_t* kUnknownWord[kLanguageCount] = {u"Word in Question:", u"Niet gevonden:", u"Mot:",
                                                          u"Fragliches Wor:", u"Non Trovato", u"Word in Question:",
                                                          u"No Encontrado"};

}  // namespace

TW96SpellDlg::TW96SpellDlg(QWidget* owner) : TAbsSpellDialog(owner) {
  setObjectName(QStringLiteral("W96SpellDlg"));
  setWindowTitle(QStringLiteral("Spelling"));
  // Added to the flags already set, so the window stays a dialog; without a frame it has no title
  // bar, and btnClose is the visible way out.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

  auto* panel = Named<QFrame>("Panel1", this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);

  auto* box = Named<QFrame>("pnlSpellChk", panel);
  // A plain child widget does not paint its own background; without this the black of the palette
  // would not show. The label inside inherits the white text colour.
  box->setAutoFillBackground(true);
  QPalette black = box->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  box->setPalette(black);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(3, 3, 3, 3);
  auto* speedButton = Named<QToolButton>("SpeedButton1", box);
  speedButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  speedButton->setToolTip(QStringLiteral("Suggest"));
  // A QToolButton, not a QPushButton, so eventFilter treats a focus move to it as leaving the box.
  btnSuggest = speedButton;
  boxRow->addWidget(speedButton);
  boxRow->addWidget(Named<QLabel>("lblSpellChk", QStringLiteral("Spell Check"), box));

  lblFound = Named<QLabel>("lblFound", QStringLiteral("&Word in Question:"), panel);
  edtWord = Named<QLineEdit>("edtWord", panel);
  lblFound->setBuddy(edtWord);
  lstSuggest = Named<QListWidget>("lstSuggest", panel);
  lstSuggest->setFixedHeight(48);
  pnlIcons = Named<QWidget>("pnlIcons", panel);
  BuildSpanishAccentPanel();

  auto* left = new QGridLayout;
  left->addWidget(box, 0, 0);
  left->addWidget(lblFound, 0, 1);
  left->addWidget(edtWord, 1, 0, 1, 2);
  auto* middle = new QVBoxLayout;
  middle->addWidget(lstSuggest);
  middle->addWidget(pnlIcons);

  auto* buttons = new QGridLayout;
  buttons->setSpacing(2);
  const auto button = [&](const char* name, const char* caption, int icon, int row, int column) {
    QPushButton* b = BitmapButton(name, QString::fromUtf8(caption), icon, panel);
    buttons->addWidget(b, row, column);
    return b;
  };
  btnReplace = button("btnReplace", "&Replace", QStyle::SP_DialogApplyButton, 0, 0);
  btnReplaceAll = button("btnReplaceAll", "Replace All", QStyle::SP_BrowserReload, 0, 1);
  btnAdd = button("btnAdd", "&Add", QStyle::SP_FileDialogNewFolder, 0, 2);
  btnSkip = button("btnSkip", "Skip &Once", QStyle::SP_ArrowRight, 1, 0);
  btnSkipAll = button("btnSkipAll", "S&kip All", QStyle::SP_MediaSkipForward, 1, 1);
  btnClose = button("btnClose", "Close", QStyle::SP_DialogCloseButton, 1, 2);

  auto* row = new QHBoxLayout(panel);
  row->addLayout(left, 2);
  row->addLayout(middle, 2);
  row->addLayout(buttons);
  resize(627, 89);
  // Only now do all the inherited widget pointers have their widgets; SetAccents below needs the
  // list and the icon panel as well.
  WireControls();
  SetAccents(0);
}

void TW96SpellDlg::ApplyLanguage() {
  TAbsSpellDialog::ApplyLanguage();
  ApplyLabelTable(kW96Labels, int(std::size(kW96Labels)));
  // lblFound has no row in the table because its text depends on the last test. After a language
  // change it shows the "found" caption until KnownWordTest runs again.
  lblFound->setText(QString::fromUtf16(kKnownWord[LabelLanguage()]));
}

// The list and the accent panel share one column. Only Spanish has a panel here; the other members
// of the set are ignored.
void TW96SpellDlg::SetAccents(TAccentSet accents) {
  lstSuggest->setFixedHeight(48);
  const bool spanish = accents & acSpanish;
  pnlIcons->setVisible(spanish);
  // The list takes over the hidden panel's height: a panel hint of 24 makes it 48 + 24 = 72 high.
  if (!spanish) lstSuggest->setFixedHeight(48 + pnlIcons->sizeHint().height());
}

// Looks the box's text up in OEM form, as IsKnown is given it. A known word moves the focus on to
// Replace; for an unknown one the focus stays where the user put it. Without a dictionary the
// caption keeps its last state.
void TW96SpellDlg::KnownWordTest() {
  TDictionary* dictionary = SharedDictionary();
  if (!dictionary) return;
  if (dictionary->IsKnown(UnicodeToOem(edtWord->text()))) {
    lblFound->setText(QString::fromUtf16(kKnownWord[LabelLanguage()]));
    btnReplace->setFocus();
  } else {
    lblFound->setText(QString::fromUtf16(kUnknownWord[LabelLanguage()]));
  }
}

bool TW96SpellDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtWord && event->type() == QEvent::FocusOut) {
    // The focus has already moved; a press of one of the buttons is no leaving.
    const QWidget* next = QApplication::focusWidget();
    // A click on Skip therefore skips the test, while a move to the suggestion list runs it. A
    // null `next`, when no widget has the focus, runs it too.
    if (!(qobject_cast<const QPushButton*>(next) && isAncestorOf(next))) KnownWordTest();
  }
  return TAbsSpellDialog::eventFilter(watched, event);
}

}  // namespace kw::spell
