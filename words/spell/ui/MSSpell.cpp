/*
 * Builds one style of the spell dialog: the word, its replacement and the suggestions on the left,
 * two columns of buttons on the right. The constructor fills in the control pointers of the base
 * class and then calls WireControls, after which the base class handles answers and suggestions.
 * This class adds the box for the word in question, the translated captions, the accent row and
 * the help page. Object names tie the controls to the rows of kMSLabels, so a name must be changed
 * in both places.
 */
#include "words/spell/ui/MSSpell.h"

#include "platform/core/SuiteGlobals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "platform/shell/Shell.h"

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

// The texts of a row stand in TLanguages order, because the language is their index. An & marks
// the Alt key of a control; a text without one gives no such key.
constexpr TLabelRow kMSLabels[] = {
    {"lblFound",
     {u"In Dictionary:", u"In woordenboek:", u"Dans le dictionaire:", u"Im Wörterbuch:", u"Trovato:",
      u"In Dictionary:", u"Encontrado:"}},
    {"lblReplace",
     {u"Change &To:", u"Vervangen door:", u"Remplacar &Par:", u"Ä&ndere in:", u"Modifica:", u"Change &To:",
      u"Reemplazar Con:"}},
    {"lblSuggestions",
     {u"Suggestio&ns:", u"Suggesties:", u"Suggestio&ns:", u"&Vorschläge:", u"Suggerimenti:", u"Suggestio&ns:",
      u"Sugerencias:"}},
    {"btnReplace", {u"&Change", u"Vervang", u"&Remplacar", u"Än&dern", u"Sostituisci", u"&Change", u"Cambiar"}},
    {"btnReplaceAll",
     {u"C&hange All", u"Volledig vervangen", u"Remplacar &Tout", u"&Immer ändern", u"Sostituisci Tutti",
      u"C&hange All", u"Cambiarlos"}},
    {"btnAdd", {u"&Add", u"Toevoegen", u"&Ajouter", u"&Einfügen", u"Aggiungi", u"&Add", u"Añadir"}},
    {"btnSkip", {u"&Ignore", u"Negeer", u"&Ignorer", u"&Ignorieren", u"Salta", u"&Ignore", u"Saltar"}},
    {"btnSkipAll",
     {u"I&gnore All", u"Totaal negeren", u"I&gnorer toujours", u"Immer I&gnorieren", u"Salta Tutti",
      u"I&gnore All", u"Ignorar"}},
    {"btnSuggest",
     {u"&Suggest", u"Voorstellen", u"&Suggérer", u"&Schlage Vor", u"Suggerisci", u"&Suggest", u"Sugerir"}},
    {"btnClose", {u"Cancel", u"Annuleren", u"Annnuler", u"Schließen", u"Cancella", u"Cancel", u"Cerrar"}},
    {"btnAutoCorrect",
     {u"AutoCorrect", u"AutoCorrectie", u"AutoCorrection", u"AutoKorrigieren", u"Correzione Automatica",
      u"AutoCorrect", u"Corregir"}},
    {"btnOptions", {u"&Options", u"Opties", u"&Options", u"&Optionen", u"Opzioni", u"&Options", u"&Opciones"}},
    {"btnUndo",
     {u"&Undo Last", u"Herstel laatste", u"Annuler &Dernière", u"&Widerufe", u"Disfa Ultimo", u"&Undo Last",
      u"Deshacer"}},
    {"btnHelp", {u"Help", u"Help", u"Aide", u"Hilfe", u"?", u"Help", u"Ayuda"}},
};

}  // namespace

TMSSpellDlg::TMSSpellDlg(QWidget* owner) : TAbsSpellDialog(owner) {
  setObjectName(QStringLiteral("MSSpellDlg"));
  setWindowTitle(QStringLiteral("Spelling"));

  // Made without a parent; addLayout below hands it to the dialog's root layout, which then owns
  // it.
  auto* grid = new QGridLayout;
  lblFound = Named<QLabel>("lblFound", QStringLiteral("Not in Dictionary:"), this);
  edtCurWord = Named<QLineEdit>("edtCurWord", this);
  edtCurWord->setReadOnly(true);
  // Neither Tab nor a click brings the focus here, so typing stays with the replacement box.
  edtCurWord->setFocusPolicy(Qt::NoFocus);
  auto* lblReplace = Named<QLabel>("lblReplace", QStringLiteral("Change &To:"), this);
  edtWord = Named<QLineEdit>("edtWord", this);
  // A label's Alt key moves the focus to its buddy: Alt+T in the English text goes to the
  // replacement box.
  lblReplace->setBuddy(edtWord);
  auto* lblSuggestions = Named<QLabel>("lblSuggestions", QStringLiteral("Suggestio&ns:"), this);
  pnlIcons = Named<QWidget>("pnlIcons", this);
  lstSuggest = Named<QListWidget>("lstSuggest", this);
  lblSuggestions->setBuddy(lstSuggest);
  grid->addWidget(lblFound, 0, 0);
  grid->addWidget(edtCurWord, 1, 0);
  grid->addWidget(lblReplace, 2, 0);
  grid->addWidget(edtWord, 3, 0);
  grid->addWidget(lblSuggestions, 4, 0);
  grid->addWidget(pnlIcons, 5, 0);
  grid->addWidget(lstSuggest, 6, 0);
  // Extra height goes to the list; the rows above it keep their size.
  grid->setRowStretch(6, 1);

  auto* side = new QGridLayout;
  // The buttons are made in the order of the calls below, which is also their default Tab order,
  // so Ignore comes before Change.
  const auto button = [&](const char* name, const char* caption, int icon, int row, int column) {
    QPushButton* b = BitmapButton(name, QString::fromUtf8(caption), icon, this);
    side->addWidget(b, row, column);
    return b;
  };
  btnSkip = button("btnSkip", "&Ignore", QStyle::SP_ArrowRight, 0, 0);
  btnSkipAll = button("btnSkipAll", "I&gnore All", QStyle::SP_MediaSkipForward, 0, 1);
  btnReplace = button("btnReplace", "&Change", QStyle::SP_DialogApplyButton, 1, 0);
  btnReplaceAll = button("btnReplaceAll", "&Change All", QStyle::SP_BrowserReload, 1, 1);
  btnAdd = button("btnAdd", "&Add", QStyle::SP_FileDialogNewFolder, 2, 0);
  // This button, Options, Undo and Help have no member in the base class and WireControls does not
  // know them. The label table still reaches them by name.
  QPushButton* btnAutoCorrect = button("btnAutoCorrect", "AutoCorrect", -1, 2, 1);
  btnSuggest = button("btnSuggest", "&Suggest", QStyle::SP_FileDialogContentsView, 3, 0);
  QPushButton* btnOptions = button("btnOptions", "&Options...", -1, 3, 1);
  QPushButton* btnUndo = button("btnUndo", "Undo Last", -1, 4, 0);
  btnClose = button("btnClose", "Cancel", QStyle::SP_DialogCancelButton, 4, 1);
  QPushButton* btnHelp = button("btnHelp", "Help", QStyle::SP_DialogHelpButton, 5, 1);
  // Row 6 holds nothing and takes the spare height, which keeps the buttons together at the top.
  side->setRowStretch(6, 1);
  // Features of another program: the buttons stay as it showed them, disabled.
  for (QPushButton* b : {btnAutoCorrect, btnOptions, btnUndo}) b->setEnabled(false);
  connect(btnHelp, &QPushButton::clicked, this, &TMSSpellDlg::BtnHelpClick);

  // Needs pnlIcons from above, and must come before WireControls, or clicks on the accent buttons
  // would do nothing.
  BuildSpanishAccentPanel();

  auto* root = new QHBoxLayout(this);
  // The stretch of 1 gives extra width to the word and list side; the buttons keep theirs.
  root->addLayout(grid, 1);
  root->addLayout(side);
  resize(512, 242);
  WireControls();
  // The accent row stays hidden until a set with acSpanish is asked for. Called in the
  // constructor, this runs the version of this class, even if a derived class overrides it.
  SetAccents(0);
}

void TMSSpellDlg::SetBadWord(const QString& text) { edtCurWord->setText(text); }

void TMSSpellDlg::ApplyLanguage() {
  TAbsSpellDialog::ApplyLanguage();
  // This writes lblFound too, so a status text has to be set after the language or it is lost.
  ApplyLabelTable(kMSLabels, int(std::size(kMSLabels)));
}

// Only the Spanish bit counts, as this style has one row of accents: 10 (acSpanish and acGerman)
// shows it, 3 (acFrench and acGerman) hides it.
void TMSSpellDlg::SetAccents(TAccentSet accents) { pnlIcons->setVisible(accents & acSpanish); }

void TMSSpellDlg::BtnHelpClick() {
  // The two parts are joined as they are, so AppDir() has to end in a separator.
  const QString help = AppDir() + QStringLiteral("Help/spelling.html");
  // An empty string means there is nothing to report; any other result is the message shown to the
  // user.
  if (const QString error = kw::shell::OpenHelpPage(help); !error.isEmpty()) kw::ui::ShowMessage(error);
}

}  // namespace kw::spell
