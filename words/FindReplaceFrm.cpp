#include "words/FindReplaceFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <climits>

#include "platform/core/MainThread.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"
#include "words/ReplaceAll.h"

TFindReplaceForm* FindReplaceForm = nullptr;

namespace {

QString FoldAsciiLetters(QString text) {
  for (QChar& c : text)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + 32);
  return text;
}

// The text has CR LF at each line break, but a find text copied from it has LF (so the clipboard
// holds), and a lone CR may be typed or pasted: every break of the find text is searched as CR LF.
QString WithTextBreaks(QString find) {
  find.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  find.replace(u'\r', u'\n');
  find.replace(QChar::ParagraphSeparator, u'\n');
  find.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return find;
}

bool WordStartsAt(const QString& text, int pos) { return pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '\n'; }

bool WordEndsAt(const QString& text, int end) { return end == text.size() || text[end] == ' ' || text[end] == '\r'; }

// The selection counts as the current match when it equals the find text with the same folding
// as the search, whatever Match Case says.
bool IsCurrentMatch(const QString& selected, const QString& find) {
  return FoldAsciiLetters(selected) == FoldAsciiLetters(find);
}

// Whether `pos` lies between two letters of the text rather than inside one (a letter being a base
// with its combining marks, a surrogate pair, a flag, CR LF). Letters are decided from a few
// characters each side of `pos`, which hold all but runs of more than four flags: a search that
// finds every character of a long text stays quick.
bool BetweenLetters(const QString& text, int pos) {
  if (pos <= 0 || pos >= text.size()) return true;
  const QChar before = text[pos - 1];
  const QChar after = text[pos];
  // Below the combining marks every character is a letter of its own, but for CR LF.
  if (before.unicode() < 0x300 && after.unicode() < 0x300) return !(before == '\r' && after == '\n');
  constexpr int kAround = 8;
  const int from = std::max(0, pos - kAround);
  const int to = std::min<int>(text.size(), pos + kAround);
  unsigned char work[2 * kAround + 1];  // spares a heap buffer for each match looked at
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from, work, sizeof work);
  letters.setPosition(pos - from);
  return letters.isAtBoundary();
}

// FindMatch on text and find text already folded as the options ask. A match begins and ends
// between letters: replacing "e" in an "e" with a combining accent would hand the accent on to the
// letter put there.
int FindFolded(const QString& t, const QString& s, int from, const TFindOptions& options) {
  const auto fits = [&](int pos) {
    return (!options.WholeWord || (WordStartsAt(t, pos) && WordEndsAt(t, pos + s.size()))) &&
           BetweenLetters(t, pos) && BetweenLetters(t, pos + s.size());
  };
  if (!options.SearchUp) {
    for (int pos = t.indexOf(s, std::max(0, from)); pos >= 0; pos = t.indexOf(s, pos + 1))
      if (fits(pos)) return pos;
    return -1;
  }
  const int lastStart = std::min<int>(from, t.size()) - s.size();
  for (int pos = lastStart < 0 ? -1 : t.lastIndexOf(s, lastStart); pos >= 0; pos = pos > 0 ? t.lastIndexOf(s, pos - 1) : -1)
    if (fits(pos)) return pos;
  return -1;
}

QString Folded(const QString& text, const TFindOptions& options) {
  return options.MatchCase ? text : FoldAsciiLetters(text);
}

// Replace All lets the window messages in after a first batch of kFirstBatch replacements and then
// after batches twice as large as the one before: every batch ends in a layout of the text after
// its first change, so batches must be few for the run to take time in step with the text.
constexpr int kFirstBatch = 1024;

}  // namespace

TFindReplaceForm::TFindReplaceForm(QWidget* owner, std::function<kw::richedit::TRichEdit*()> currentEditor)
    : TGradientForm(owner), currentEditor_(std::move(currentEditor)) {
  setObjectName(QStringLiteral("FindReplaceForm"));
  setWindowTitle(QStringLiteral("Find / Replace"));
  // Above its owner, the main window, so the user can work in the document beside it; never above
  // everything, or the program's own questions would open beneath it.
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);

  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("FEdit"));
  REdit = new QLineEdit(this);
  REdit->setObjectName(QStringLiteral("REdit"));
  const auto check = [this](const char* name, const char* caption) {
    return kw::ui::Named<QCheckBox>(name, QString::fromLatin1(caption), this);
  };
  wword = check("wword", "Whole Word");
  mcase = check("mcase", "Match Case ");
  starttop = check("starttop", "Start at Top");
  searchup = check("searchup", "Search Up");
  const auto button = [this](const char* name, const char* caption) {
    auto* b = kw::ui::Named<QPushButton>(name, QString::fromLatin1(caption), this);
    b->setAutoDefault(false);
    return b;
  };
  BtnFindNext = button("BtnFindNext", "Find Next");
  BtnReplace = button("BtnReplace", "Replace");
  BtnReplaceAll = button("BtnReplaceAll", "Replace All");
  BtnCancel = button("BtnCancel", "Cancel");
  for (QPushButton* b : {BtnFindNext, BtnReplace, BtnReplaceAll}) b->setEnabled(false);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Find:"), this), 0, 0);
  fields->addWidget(FEdit, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Replace with:"), this), 1, 0);
  fields->addWidget(REdit, 1, 1);
  auto* boxes = new QGridLayout;
  boxes->addWidget(wword, 0, 0);
  boxes->addWidget(mcase, 0, 1);
  boxes->addWidget(starttop, 1, 0);
  boxes->addWidget(searchup, 1, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BtnFindNext, BtnReplace, BtnReplaceAll, BtnCancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(boxes);
  layout->addLayout(buttons);

  connect(FEdit, &QLineEdit::textChanged, this, &TFindReplaceForm::FEditChange);
  connect(BtnFindNext, &QPushButton::clicked, this, &TFindReplaceForm::BtnFindNextClick);
  connect(BtnReplace, &QPushButton::clicked, this, &TFindReplaceForm::BtnReplaceClick);
  connect(BtnReplaceAll, &QPushButton::clicked, this, &TFindReplaceForm::BtnReplaceAllClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFindReplaceForm::BtnCancelClick);
}

void TFindReplaceForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  FEdit->setFocus();
}

void TFindReplaceForm::FEditChange() {
  const bool hasText = !FEdit->text().isEmpty();
  for (QPushButton* b : {BtnFindNext, BtnReplace, BtnReplaceAll}) b->setEnabled(hasText);
}

TFindOptions TFindReplaceForm::Options() const {
  return {mcase->isChecked(), wword->isChecked(), searchup->isChecked()};
}

void TFindReplaceForm::BtnFindNextClick() {
  if (!FEdit->text().isEmpty()) SearchStep(FEdit->text(), QString(), false);
}

void TFindReplaceForm::BtnReplaceClick() { SearchStep(FEdit->text(), REdit->text(), true); }

void TFindReplaceForm::BtnCancelClick() {
  if (replaceAll_) replaceAllStopped_ = true;
  hide();
}

void TFindReplaceForm::StartAtTopOnce(kw::richedit::TRichEdit& editor) {
  if (!starttop->isChecked()) return;
  editor.SetSelStart(0);
  editor.SetSelLength(0);
  starttop->setChecked(false);
}

// Finds every match in one pass over the text, then replaces them a batch at a time with the
// window messages let in between, so Cancel stays live. Meanwhile the windows take no other
// input, so the text the matches were found in stays as it was.
void TFindReplaceForm::BtnReplaceAllClick() {
  const QString findText = WithTextBreaks(FEdit->text());
  kw::richedit::TRichEdit* current = currentEditor_();
  if (findText.isEmpty() || !current || replaceAll_) return;
  QPointer<kw::richedit::TRichEdit> editor = current;
  const TFindOptions options = Options();
  StartAtTopOnce(*editor);
  std::vector<int> matches;
  int from = editor->SelStart();
  if (IsCurrentMatch(editor->SelText(), findText)) {
    matches.push_back(from);
    if (!options.SearchUp) from += findText.size();
  }
  const std::vector<int> rest = AllMatches(editor->Text(), findText, from, options);
  matches.insert(matches.end(), rest.begin(), rest.end());

  kw::words::TReplaceAll run(*editor, matches, int(findText.size()), REdit->text(), options.SearchUp);
  kw::words::TReplaceAll::TStep step = kw::words::TReplaceAll::TStep::More;
  replaceAll_ = true;
  replaceAllStopped_ = false;
  for (QPushButton* b : {BtnFindNext, BtnReplace, BtnReplaceAll}) b->setEnabled(false);
  {
    const kw::ui::TInputHold hold({BtnCancel}, [this] { replaceAllStopped_ = true; });
    for (int batch = kFirstBatch;; batch = batch < INT_MAX / 2 ? batch * 2 : INT_MAX) {
      step = run.Next(batch);
      if (step != kw::words::TReplaceAll::TStep::More) break;
      kw::core::ProcessMessages();
      if (replaceAllStopped_) break;
    }
    if (step != kw::words::TReplaceAll::TStep::Changed) run.PlaceCaret();
    // The last batch let no events in: what was typed meanwhile meets the hold, not the text.
    kw::ui::TInputHold::Drain();
  }
  replaceAll_ = false;
  FEditChange();
  if (!editor) return;
  if (step == kw::words::TReplaceAll::TStep::Done) {
    // It ends as a search that finds nothing more.
    NotFound(*editor, findText, options);
    return;
  }
  const QString stopped = QStringLiteral("Replace All was stopped after %1 replacements").arg(run.Replaced());
  if (step == kw::words::TReplaceAll::TStep::Full)
    kw::ui::ShowMessage(stopped + QStringLiteral(": the document cannot hold more text"));
  else if (step == kw::words::TReplaceAll::TStep::Tall)
    kw::ui::ShowMessage(stopped + QStringLiteral(": the document cannot show more lines"));
  else
    kw::ui::ShowMessage(stopped);
}

void TFindReplaceForm::NotFound(kw::richedit::TRichEdit& editor, const QString& findText, const TFindOptions& options) {
  kw::ui::ShowMessage('"' + Folded(findText, options) + '"' +
                      (options.SearchUp ? QStringLiteral(" not found") : QStringLiteral(" cannot be found")));
  editor.setFocus();
}

int TFindReplaceForm::FindMatch(const QString& text, const QString& find, int from, const TFindOptions& options) {
  if (find.isEmpty()) return -1;
  return FindFolded(Folded(text, options), Folded(find, options), from, options);
}

std::vector<int> TFindReplaceForm::AllMatches(const QString& text, const QString& find, int from,
                                              const TFindOptions& options) {
  std::vector<int> matches;
  if (find.isEmpty()) return matches;
  const QString t = Folded(text, options);
  const QString s = Folded(find, options);
  for (int at = FindFolded(t, s, from, options); at >= 0;
       at = FindFolded(t, s, options.SearchUp ? at : at + int(s.size()), options))
    matches.push_back(at);
  return matches;
}

bool TFindReplaceForm::SearchStep(const QString& typed, const QString& replacement, bool replaceAllowed) {
  const QString findText = WithTextBreaks(typed);
  kw::richedit::TRichEdit* editor = currentEditor_();
  if (!editor || findText.isEmpty()) return false;
  const TFindOptions options = Options();
  StartAtTopOnce(*editor);
  const auto selectedIsMatch = [&] { return IsCurrentMatch(editor->SelText(), findText); };
  int from = editor->SelStart();
  if (replaceAllowed && selectedIsMatch()) {
    if (!editor->Takes(replacement, editor->SelLength())) {
      // Cut, the replacement would be neither the found text nor the one asked for.
      kw::ui::ShowMessage(QStringLiteral("The document cannot hold more text"));
      editor->setFocus();
      return false;
    }
    editor->SetSelText(replacement);
    // Upward the next match lies before the replaced one, never inside what was put there.
    if (!options.SearchUp) from = editor->SelStart();
  } else if (!options.SearchUp && selectedIsMatch()) {
    from += findText.size();
  }
  const int match = FindMatch(editor->Text(), findText, from, options);
  if (match < 0) {
    NotFound(*editor, findText, options);
    return false;
  }
  editor->SetSelStart(match);
  editor->SetSelLength(findText.size());
  editor->setFocus();
  editor->EMScrollCaret();
  kw::core::ProcessMessages();
  return true;
}
