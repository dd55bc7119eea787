#include "words/FindReplaceFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/MainThread.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

TFindReplaceForm* FindReplaceForm = nullptr;

namespace {

QString FoldAsciiLetters(QString text) {
  for (QChar& c : text)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + 32);
  return text;
}

bool WordStartsAt(const QString& text, int pos) { return pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '\n'; }

bool WordEndsAt(const QString& text, int end) { return end == text.size() || text[end] == ' ' || text[end] == '\r'; }

}  // namespace

TFindReplaceForm::TFindReplaceForm(QWidget* owner, std::function<kw::richedit::TRichEdit*()> currentEditor)
    : TGradientForm(owner), currentEditor_(std::move(currentEditor)) {
  setObjectName(QStringLiteral("FindReplaceForm"));
  setWindowTitle(QStringLiteral("Find / Replace"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);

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
  connect(BtnCancel, &QPushButton::clicked, this, &QWidget::hide);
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

void TFindReplaceForm::BtnReplaceAllClick() {
  if (FEdit->text().isEmpty()) return;
  replaceAll_ = true;
  replaceAllLimit_ = -1;
  while (replaceAll_ && SearchStep(FEdit->text(), REdit->text(), true)) {
  }
  replaceAll_ = false;
  replaceAllLimit_ = -1;
}

int TFindReplaceForm::FindMatch(const QString& text, const QString& find, int from, const TFindOptions& options) {
  if (find.isEmpty()) return -1;
  const QString t = options.MatchCase ? text : FoldAsciiLetters(text);
  const QString s = options.MatchCase ? find : FoldAsciiLetters(find);
  const auto isWhole = [&](int pos) { return WordStartsAt(t, pos) && WordEndsAt(t, pos + s.size()); };
  if (!options.SearchUp) {
    for (int pos = t.indexOf(s, std::max(0, from)); pos >= 0; pos = t.indexOf(s, pos + 1))
      if (!options.WholeWord || isWhole(pos)) return pos;
    return -1;
  }
  const int lastStart = std::min<int>(from, t.size()) - s.size();
  for (int pos = lastStart < 0 ? -1 : t.lastIndexOf(s, lastStart); pos >= 0; pos = pos > 0 ? t.lastIndexOf(s, pos - 1) : -1)
    if (!options.WholeWord || isWhole(pos)) return pos;
  return -1;
}

bool TFindReplaceForm::SearchStep(const QString& findText, const QString& replacement, bool replaceAllowed) {
  kw::richedit::TRichEdit* editor = currentEditor_();
  if (!editor || findText.isEmpty()) return false;
  const TFindOptions options = Options();
  if (starttop->isChecked()) {
    editor->SetSelStart(0);
    editor->SetSelLength(0);
    starttop->setChecked(false);
  }
  const auto selectedIsMatch = [&] { return editor->SelText().compare(findText, Qt::CaseInsensitive) == 0; };
  if (replaceAllowed && selectedIsMatch()) {
    const int at = editor->SelStart();
    editor->SetSelText(replacement);
    if (replaceAll_ && options.SearchUp) replaceAllLimit_ = at;
  }
  int from = editor->SelStart();
  if (!options.SearchUp && selectedIsMatch()) from += findText.size();
  if (options.SearchUp && replaceAllLimit_ >= 0) from = std::min(from, replaceAllLimit_);
  const int match = FindMatch(editor->Text(), findText, from, options);
  if (match < 0) {
    const QString shown = options.MatchCase ? findText : FoldAsciiLetters(findText);
    kw::ui::ShowMessage('"' + shown + '"' + (options.SearchUp ? QStringLiteral(" not found") : QStringLiteral(" cannot be found")));
    replaceAll_ = false;
    editor->setFocus();
    return false;
  }
  editor->SetSelStart(match);
  editor->SetSelLength(findText.size());
  editor->setFocus();
  editor->EMScrollCaret();
  kw::core::ProcessMessages();
  return true;
}
