/*
 * Builds the compact dialog on top of TAbsSpellDialog, relabels one fixed row of accent buttons
 * per language and keeps the window beside the main window. The constructor fills the inherited
 * widget pointers before wiring them. On each show the dialog is placed, and the resulting
 * position and size are remembered; event compares against them when the layout changes, to tell a
 * dialog that merely grew from one the user has moved. Focus entering the suggestion list puts the
 * selected suggestion into the replacement box.
 */
#include "words/spell/ui/WPSpell.h"

#include "platform/ui/Named.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kw::spell {
namespace {

using kw::ui::Named;

// The names are those given in the constructor. lblReplace and lblSuggestions are only local
// variables there, so a renamed label would lose its connection to this table without a compile
// error.
constexpr TLabelRow kWPLabels[] = {
    {"lblFound", {u"Found", u"Gevonden", u"Trouve", u"Gefunden", u"Trovato", u"Støpe", u"Encontrado"}},
    {"lblReplace",
     {u"Replace &With", u"Vervangen door", u"Remplacer par", u"Ersetze &Mit", u"Modifica", u"Replace &With",
      u"Reemplazar Con"}},
    {"lblSuggestions",
     {u"Sugg&estions", u"Suggesties", u"Sugg&estions", u"&Vorschläge", u"Suggerimenti", u"Sugg&estions",
      u"Sugerencias"}},
    {"btnReplace",
     {u"&Replace", u"Vervang", u"&Remplacer", u"&Ersetze", u"Sostituisci", u"&Replace", u"Reemplazar"}},
    {"btnAdd", {u"&Add", u"Toevoegen", u"&Ahouter", u"E&infügen", u"Aggiungi", u"Legge", u"Añadir"}},
    {"btnSkip", {u"Skip &Once", u"Negeer", u"&Ignorer", u"Ü&berspringe", u"Salta", u"Skip &Once", u"Saltar"}},
    {"btnSkipAll",
     {u"Skip &Always", u"Totaal negeren", u"Ign. toujours", u"Über. &Immer", u"Salta Tutti", u"Skip &Always",
      u"Ignorar"}},
    {"btnSuggest",
     {u"&Suggest", u"Suggesties", u"Suggérer", u"&Schlage vor", u"Suggerisci", u"&Suggest", u"Sugerir"}},
    {"btnClose", {u"Close", u"Annuleren", u"Annuler", u"Schließen", u"Cancella", u"Utgang", u"Cerrar"}},
};

// Captions of Btn1..Btn8 for the first accent member present, in the order of TAccents.
constexpr std::pair<TAccents, const char16_t*> kAccentCaptions[] = {
    {acFrench, u"àéè ùûçÇ"},
    {acGerman, u"äë öü  ß"},
    {acNorwegian, u"ÆæØøÅå  "},
    {acSpanish, u"áéíóú ñÑ"},
};

}  // namespace

TWPSpellDlg::TWPSpellDlg(QWidget* owner) : TAbsSpellDialog(owner) {
  setObjectName(QStringLiteral("WPSpellDlg"));
  setWindowTitle(QStringLiteral("Spell Checker"));
  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setPointSize(8);
  bold.setBold(true);
  setFont(bold);

  auto* grid = new QGridLayout;
  lblFound = Named<QLabel>("lblFound", QStringLiteral("Not found:"), this);
  lblFound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblNotFound = Named<QLabel>("lblNotFound", QString(), this);
  QFont wordFont(QStringLiteral("MS Sans Serif"));
  wordFont.setPointSize(9);
  lblNotFound->setFont(wordFont);
  lblNotFound->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* lblReplace = Named<QLabel>("lblReplace", QStringLiteral("Replace &With:"), this);
  edtWord = Named<QLineEdit>("edtWord", this);
  lblReplace->setBuddy(edtWord);
  pnlIcons = Named<QWidget>("pnlIcons", this);
  std::vector<std::pair<QString, QString>> accents;
  // The eight buttons are made once with blank captions; SetAccents only changes their texts and
  // shows or hides the panel.
  for (int i = 1; i <= 8; ++i) accents.emplace_back(QStringLiteral("Btn%1").arg(i), QStringLiteral(" "));
  BuildAccentPanel(accents);
  auto* lblSuggestions = Named<QLabel>("lblSuggestions", QStringLiteral("Sugg&estions:"), this);
  lblSuggestions->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lstSuggest = Named<QListWidget>("lstSuggest", this);
  lblSuggestions->setBuddy(lstSuggest);
  // Needed for the FocusIn case in eventFilter below.
  lstSuggest->installEventFilter(this);
  grid->addWidget(lblFound, 0, 0);
  grid->addWidget(lblNotFound, 0, 1);
  grid->addWidget(lblReplace, 1, 0);
  grid->addWidget(edtWord, 1, 1);
  grid->addWidget(pnlIcons, 2, 1);
  grid->addWidget(lblSuggestions, 3, 0);
  grid->addWidget(lstSuggest, 3, 1);
  // Row 3 holds the list, so it takes any spare height, including what the hidden accent panel
  // leaves.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(2);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  const auto button = [&](const char* name, const char* caption, QStyle::StandardPixmap icon) {
    QPushButton* b = BitmapButton(name, QString::fromUtf8(caption), icon, this);
    b->setFont(arial);
    buttons->addWidget(b);
    return b;
  };
  btnReplace = button("btnReplace", "&Replace", QStyle::SP_DialogApplyButton);
  btnAdd = button("btnAdd", "&Add", QStyle::SP_FileDialogNewFolder);
  btnSkip = button("btnSkip", "Skip &Once", QStyle::SP_ArrowRight);
  btnSkipAll = button("btnSkipAll", "Skip A&lways", QStyle::SP_MediaSkipForward);
  btnSuggest = button("btnSuggest", "&Suggest", QStyle::SP_FileDialogContentsView);
  btnClose = button("btnClose", "Close", QStyle::SP_DialogCloseButton);
  buttons->addStretch(1);

  auto* root = new QHBoxLayout(this);
  root->addLayout(grid, 1);
  root->addLayout(buttons);
  resize(372, 147);
  // Comes after all widgets exist, as does SetAccents, which uses the panel and its buttons.
  WireControls();
  SetAccents(0);
}

void TWPSpellDlg::SetBadWord(const QString& text) { lblNotFound->setText(text); }

void TWPSpellDlg::ApplyLanguage() {
  TAbsSpellDialog::ApplyLanguage();
  ApplyLabelTable(kWPLabels, int(std::size(kWPLabels)));
}

void TWPSpellDlg::SetAccents(TAccentSet accents) {
  // The layout gives the list the room the panel leaves.
  pnlIcons->hide();
  // The first member found in table order wins: a set with both French and Spanish shows the
  // French letters. With no match the panel stays hidden.
  for (const auto& [member, captions] : kAccentCaptions) {
    if (!(accents & member)) continue;
    const QString texts = QString::fromUtf16(captions);
    // Character i goes to button i, so each letter must be a single UTF-16 unit and the spaces
    // count. For Spanish, Btn1 gets á, Btn6 a blank and Btn8 Ñ.
    for (size_t i = 0; i < accentButtons_.size(); ++i) accentButtons_[i]->setText(texts.mid(int(i), 1));
    pnlIcons->show();
    return;
  }
}

void TWPSpellDlg::showEvent(QShowEvent* event) {
  TAbsSpellDialog::showEvent(event);
  if (layout()) layout()->activate();  // the size the captions ask for, before placing
  // Runs at every show, so a place the user chose before hiding the dialog is not kept.
  PlaceBesideMainWindow();
}

// Captions set while the dialog shows (a language of longer words) widen it: it keeps its place at
// the main window's right edge, unless the user has moved it since.
bool TWPSpellDlg::event(QEvent* event) {
  // The layout has resized the dialog before the dialog sees the request.
  const bool handled = TAbsSpellDialog::event(event);
  // An unchanged position means the user has not moved the dialog; a changed size means there is
  // something to correct. Placing stores the new size, so further requests at that size do
  // nothing.
  if (event->type() == QEvent::LayoutRequest && isVisible() && size() != placedSize_ && pos() == placedAt_)
    PlaceBesideMainWindow();
  return handled;
}

// Right edge on the main window's right edge, and wholly on the main window's screen.
void TWPSpellDlg::PlaceBesideMainWindow() {
  // Without a main window the dialog stays where it is, and nothing is remembered.
  if (!mainWindow_) return;
  const QWidget* main = mainWindow_->window();
  const QRect frame = main->frameGeometry();
  const QSize outer = frameGeometry().size();
  // With the frame's left at 100, a main window 1000 wide and a dialog 372 wide, x is 728 when
  // maximized and 746 otherwise.
  QPoint at(frame.left() + main->width() - width() + (main->isMaximized() ? 0 : 18), frame.top());
  if (const QScreen* screen = main->screen()) {
    const QRect room = screen->availableGeometry();
    // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 an outer width
    // of 380 allows x up to 1540. The outer max lets the left edge win when the dialog is wider
    // than the screen; the same holds for the top below.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  }
  move(at);
  // Read back after the move, because event compares against pos() and the result may differ from
  // `at`.
  placedAt_ = pos();
  placedSize_ = size();
}

bool TWPSpellDlg::eventFilter(QObject* watched, QEvent* event) {
  // The current item need not be selected, so both are tested: merely tabbing into a list with no
  // selection must not overwrite the user's word.
  if (watched == lstSuggest && event->type() == QEvent::FocusIn && lstSuggest->currentItem() &&
      lstSuggest->currentItem()->isSelected())
    SetWord(lstSuggest->currentItem()->text());
  return TAbsSpellDialog::eventFilter(watched, event);
}

}  // namespace kw::spell
