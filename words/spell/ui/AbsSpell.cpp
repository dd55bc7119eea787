/*
 * Runs what the spell dialogs share: it shows the word, fills the suggestion list and turns
 * clicks, keys and closing into a result code. A style creates the controls and then calls
 * WireControls; from then on an answer goes through SetResultCode, which stores it and emits
 * Answered. Suggestions and completions both start from the text of edtWord, ask the shared
 * dictionary in the ANSI code page and refill lstSuggest. Most methods use the control pointers
 * unchecked, so the style must have set them first.
 */
#include "words/spell/ui/AbsSpell.h"

#include "platform/core/MainThread.h"
#include "platform/text/CodePages.h"
#include "platform/ui/WaitCursor.h"
#include "words/spell/Dictionary.h"
#include "words/spell/WordChars.h"
#include "words/spell/ui/Spell32.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QHBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace kw::spell {
namespace {

// The key's code as the old platform numbered keys (its virtual-key code), or 0 for keys it had no
// code for. Quick completion takes that number as a character.
int VirtualKeyCode(const QKeyEvent& event) {
  const int key = event.key();
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
    // The keypad's digits have codes of their own: its 5 gives 0x65, the 5 of the main row 0x35.
    if (event.modifiers() & Qt::KeypadModifier && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    return key;  // the same numbers
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

QStringList ToStrings(const QByteArrayList& ansi) {
  QStringList out;
  for (const QByteArray& word : ansi) out.append(text::AnsiToUnicode(word));
  return out;
}

}  // namespace

TAbsSpellDialog::TAbsSpellDialog(QWidget* owner) : QDialog(owner) { setModal(false); }

TAbsSpellDialog::~TAbsSpellDialog() = default;

void TAbsSpellDialog::SetResultCode(int code) {
  // Stored before the signal, so a slot that reads ResultCode() sees the new answer. Setting
  // srNone clears the last answer silently.
  resultCode_ = code;
  if (code != srNone) emit Answered();
}

void TAbsSpellDialog::SetMainWindow(QWidget* window) {
  mainWindow_ = window;
  // Kept above the window it serves, as a window owned by it is.
  winId();
  // The winId() call above makes the native window; before that windowHandle() may be null.
  // `window` may be a child widget, as its top-level window is used; if that has no handle yet,
  // the dialog gets no transient parent.
  if (window && window->window()->windowHandle()) windowHandle()->setTransientParent(window->window()->windowHandle());
}

void TAbsSpellDialog::SetStatusText(const QString& text) { lblFound->setText(text); }

void TAbsSpellDialog::SetWord(const QString& text) { edtWord->setText(text); }

QString TAbsSpellDialog::GetWord() const { return edtWord->text(); }

void TAbsSpellDialog::FocusWord() {
  // setFocus() does nothing on a widget that already has the focus, so the focus goes to the
  // button first and the box is entered anew.
  btnReplace->setFocus();
  edtWord->setFocus();
}

void TAbsSpellDialog::SetLanguage(TLanguages language) {
  // Stored first, because ApplyLanguage and the label table read it. ApplyLabelTable uses it as an
  // index without a range check, so it must be one of the TLanguages values.
  labelLanguage_ = language;
  ApplyLanguage();
}

void TAbsSpellDialog::ApplyLanguage() { setWindowTitle(QString::fromUtf16(LanguageTexts(labelLanguage_).Caption)); }

void TAbsSpellDialog::ApplyLabelTable(const TLabelRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const QString text = QString::fromUtf16(rows[i].Texts[labelLanguage_]);
    // Found by object name. A row whose control the dialog does not have gives null, both casts
    // fail and the row is passed over.
    QWidget* control = findChild<QWidget*>(QLatin1String(rows[i].Control));
    if (auto* label = qobject_cast<QLabel*>(control))
      label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
      button->setText(text);
  }
}

void TAbsSpellDialog::EnableSkip() {
  btnSkip->setEnabled(true);
  btnSkipAll->setEnabled(true);
}

void TAbsSpellDialog::DisableSkip() {
  btnSkip->setEnabled(false);
  btnSkipAll->setEnabled(false);
}

void TAbsSpellDialog::ClearSuggestions() { lstSuggest->clear(); }

void TAbsSpellDialog::ShowSuggestions() {
  const kw::ui::TWaitCursor hourglass;
  // Handlers run from here may change the box, so its text is read only afterwards, in the call to
  // Suggest.
  kw::core::ProcessMessages();
  TDictionary* dictionary = SharedDictionary();
  if (!dictionary) return;
  const QStringList answers = ToStrings(dictionary->Suggest(text::UnicodeToAnsi(edtWord->text()), suggestionCount_));
  lstSuggest->clear();
  lstSuggest->addItems(answers);
  // Without suggestions the list stays empty and the box keeps its text.
  if (!answers.isEmpty()) {
    lstSuggest->setCurrentRow(0);
    edtWord->setText(answers.front());
  }
  // With the focus here the space bar accepts the word in the box.
  btnReplace->setFocus();
}

void TAbsSpellDialog::HideGlyphs() {
  // The accent buttons are QToolButtons, so this search does not touch them.
  for (QAbstractButton* button : findChildren<QPushButton*>()) button->setIcon(QIcon());
}

QPushButton* TAbsSpellDialog::BitmapButton(const char* name, const QString& caption, int icon, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // one of them.
  button->setAutoDefault(false);
  // A negative number means a button with a caption only; others are QStyle::StandardPixmap
  // values.
  if (icon >= 0) button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
  return button;
}

void TAbsSpellDialog::BuildAccentPanel(const std::vector<std::pair<QString, QString>>& buttons) {
  // The layout is set on pnlIcons itself, so the panel must exist and have no layout yet: call
  // this once for each dialog.
  auto* row = new QHBoxLayout(pnlIcons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (const auto& [name, caption] : buttons) {
    auto* button = new QToolButton(pnlIcons);
    button->setObjectName(name);
    button->setText(caption);
    button->setFocusPolicy(Qt::NoFocus);  // the replacement box keeps its selection
    button->setMinimumWidth(22);
    row->addWidget(button);
    // WireControls connects the buttons gathered here, so the panel has to be built before it is
    // called.
    accentButtons_.push_back(button);
  }
  row->addStretch(1);
}

void TAbsSpellDialog::BuildSpanishAccentPanel() {
  BuildAccentPanel({{u"btnA"_s, u"á"_s}, {u"btnE"_s, u"é"_s}, {u"btnI"_s, u"í"_s}, {u"btnO"_s, u"ó"_s}, {u"btnU"_s, u"ú"_s},
                    {u"btnN"_s, u"ñ"_s}, {u"btnN2"_s, u"Ñ"_s}});
}

void TAbsSpellDialog::WireControls() {
  const auto answer = [this](QAbstractButton* button, int code) {
    // A button the style lacks is null and is left out. That holds for these six only; btnSuggest,
    // lstSuggest and edtWord must exist.
    if (button) connect(button, &QAbstractButton::clicked, this, [this, code] { SetResultCode(code); });
  };
  answer(btnReplace, srReplace);
  answer(btnReplaceAll, srReplaceAll);
  answer(btnAdd, srAdd);
  answer(btnSkip, srSkip);
  answer(btnSkipAll, srSkipAll);
  answer(btnClose, srClose);
  connect(btnSuggest, &QAbstractButton::clicked, this, &TAbsSpellDialog::ShowSuggestions);
  // Picked by mouse or by the arrow keys; a click on the entry already picked takes it again.
  connect(lstSuggest, &QListWidget::itemClicked, this, &TAbsSpellDialog::TakeSuggestion);
  connect(lstSuggest, &QListWidget::itemSelectionChanged, this, &TAbsSpellDialog::TakeSuggestion);
  // Anywhere in the list, on a suggestion or not.
  lstSuggest->viewport()->installEventFilter(this);
  // insert() puts the letter at the cursor and replaces selected text, as typing would.
  for (QToolButton* button : accentButtons_)
    connect(button, &QToolButton::clicked, this, [this, button] { edtWord->insert(button->text().left(1)); });
  edtWord->installEventFilter(this);
}

void TAbsSpellDialog::TakeSuggestion() {
  // The selection signal also comes when an entry is deselected, and the list may still have a
  // current item then. Without isSelected() that word would overwrite the box.
  if (const QListWidgetItem* item = lstSuggest->currentItem(); item && item->isSelected()) edtWord->setText(item->text());
}

void TAbsSpellDialog::QuickCompletion(QKeyEvent* event) {
  // The modifiers are those at the key's release: an A let go while Shift is still down completes
  // nothing.
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
  if (QApplication::mouseButtons() != Qt::NoButton) return;
  const int code = VirtualKeyCode(*event);
  // A key that types a letter beyond ASCII (é, ñ) completes as a letter key does.
  const bool typesLetter = !event->text().isEmpty() && event->text()[0].isLetter();
  // Backspace (0x08) and Enter (0x0D) have codes but are no word characters, so they leave the
  // list as it is.
  if (!typesLetter && (code <= 0 || code > 255 || !IsWordChar(static_cast<unsigned char>(code)))) return;
  if (edtWord->text().isEmpty()) {
    lstSuggest->clear();
    return;
  }
  TDictionary* dictionary = SharedDictionary();
  if (!dictionary) return;
  const QStringList completions =
      ToStrings(dictionary->CompletePrefix(text::UnicodeToAnsi(edtWord->text()), suggestionCount_));
  // No entry is selected here, unlike in ShowSuggestions, so the box keeps what the user is
  // typing.
  lstSuggest->clear();
  lstSuggest->addItems(completions);
}

bool TAbsSpellDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstSuggest->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // The picked word must be in the box before the answer goes out, because Answered is emitted
    // at once. On an empty part of the list the selected entry is taken, or else the box's text
    // stays.
    TakeSuggestion();
    SetResultCode(srReplace);
    return true;
  }
  // On release the box already holds the typed letter; on press it would not yet. A held key sends
  // repeated releases, which are skipped, so it completes once, when it is let go.
  if (watched == edtWord && event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
    QuickCompletion(static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

void TAbsSpellDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is the Close button's; Enter presses no default button (the checker has none).
  if (event->key() == Qt::Key_Escape) {
    // Returns without the base class, whose own handling of Escape would reject the dialog.
    btnClose->click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// An answer already given is kept: closing while resultCode_ is srReplace emits no second
// Answered.
void TAbsSpellDialog::closeEvent(QCloseEvent* event) {
  // The window's own close box answers as the Close button does.
  if (resultCode_ == srNone) SetResultCode(srClose);
  QDialog::closeEvent(event);
}

void TAbsSpellDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, as when the window is minimized; only a hide
  // by the program itself is reported.
  if (!event->spontaneous()) emit Hidden();
}

}  // namespace kw::spell
