#include "words/spell/ui/Spell32.h"

#include "platform/core/MainThread.h"
#include "platform/files/FolderListing.h"
#include "platform/text/CodePages.h"
#include "platform/text/WholeCharacters.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "words/spell/AbsBuff.h"
#include "words/spell/Dictionary.h"
#include "words/spell/WordChars.h"
#include "words/spell/ui/MSSpell.h"
#include "words/spell/ui/SpellControls.h"
#include "words/spell/ui/W96Spell.h"
#include "words/spell/ui/WPSpell.h"
#include "words/spell/ui/Words.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

namespace kw::spell {
namespace {

using kw::ui::MessageDlg;
using kw::ui::TMsgDlgType;

// A word's key in the skip-always and auto-correct lists: its bytes in the dictionary's page with
// A..Z lower-cased. A letter the page lacks would stand in for every other such letter there, so
// a word holding one keys by its own letters instead.
QByteArray SessionKey(const QString& word) {
  const QByteArray oem = LowerWord(ScanTextToOem(word));
  return TDictionary::CanStore(oem) ? oem : ForeignWordKey(word, false);
}

// How often a running check or count lets the application handle its events: often enough to
// keep every window live, seldom enough that a long text is checked in a moment.
constexpr int kPumpIntervalMs = 15;

// A line of the auto-correct file is read up to this many characters.
constexpr int kAutoCorrectLineLength = 255;

std::unique_ptr<TDictionary>& SharedSlot() {
  static std::unique_ptr<TDictionary> slot;
  return slot;
}

constexpr TSpellLanguage kSpellLanguages[] = {
    {"dutch", lgDutch, 0},          {"english", lgEnglish, 0},       {"french", lgFrench, acFrench},
    {"german", lgGerman, acGerman}, {"italian", lgItalian, 0},       {"norwegia", lgNorwegian, acNorwegian},
    {"spanish", lgSpanish, acSpanish}};

bool EqualIgnoringCase(QByteArrayView a, QByteArrayView b) { return LowerWord(a) == LowerWord(b); }

// The name in `folder` (ending in "/"): the file itself, else one whose name differs only in case.
QString FileInFolder(const QString& folder, const QString& name) {
  if (QFileInfo::exists(folder + name)) return folder + name;
  return folder + kw::files::FindNameIgnoringCase(folder, name);
}

// The hourglass while the checker works through words; the normal cursor while it asks.
class Hourglass {
 public:
  Hourglass() = default;
  ~Hourglass() { Set(false); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;
  void Set(bool on) {
    if (on == on_) return;
    on_ = on;
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }

 private:
  bool on_ = false;
};

// The selection keeps its colour while the focus is in the dialog; the control's own palette comes
// back afterwards.
class SelectionKeptVisible {
 public:
  explicit SelectionKeptVisible(QWidget* control) : control_(control), own_(control->testAttribute(Qt::WA_SetPalette)) {
    saved_ = control->palette();
    QPalette shown = saved_;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
      shown.setColor(QPalette::Inactive, role, saved_.color(QPalette::Active, role));
    control->setPalette(shown);
  }
  ~SelectionKeptVisible() {
    if (control_) control_->setPalette(own_ ? saved_ : QPalette());
  }
  SelectionKeptVisible(const SelectionKeptVisible&) = delete;
  SelectionKeptVisible& operator=(const SelectionKeptVisible&) = delete;

 private:
  QPointer<QWidget> control_;
  bool own_;
  QPalette saved_;
};

// Lets the application handle its events at most every kPumpIntervalMs.
class Pump {
 public:
  bool Due() const { return !timer_.isValid() || timer_.elapsed() >= kPumpIntervalMs; }
  // True when it let the events run.
  bool Run() {
    if (!Due()) return false;
    kw::core::ProcessMessages();
    timer_.start();
    return true;
  }

 private:
  QElapsedTimer timer_;
};

// The replacements made without a question go into the text a batch at a time, each batch one
// edit: the layout and the status line follow once a batch, not once a word. A batch is closed
// before the events run, so the window never sees an edit half made. A run of batches with nothing
// else in between, led by the Change All that started it, undoes as one step.
class ChangeBatches {
 public:
  explicit ChangeBatches(TCEBuffer& buffer) : buffer_(buffer) {}
  ~ChangeBatches() { Close(); }
  ChangeBatches(const ChangeBatches&) = delete;
  ChangeBatches& operator=(const ChangeBatches&) = delete;

  bool IsOpen() const { return open_; }
  // Closing a batch costs the layout of the text after it, which grows with the text: a batch
  // stays open at least as long as the last close took, so that cost stays a fixed share of the
  // work and the whole run linear.
  bool Ripe() const { return !open_ || opened_.nsecsElapsed() >= closeCost_; }
  void Open() {
    if (open_) return;
    room_ = buffer_.Control().LinesRoom();
    buffer_.BeginChanges(joinable_ && buffer_.Control().Revision() == closedAt_);
    open_ = true;
    opened_.start();
  }
  // Opens a batch for a word replaced by `text` without a question; false when the document's
  // layout has no room for the lines it may add (a line a letter, the words it pushes on one more),
  // measured anew once the open batch has used up its room.
  bool OpenFor(const QString& text) {
    const int lines = int(text.size()) + 1;
    if (open_ && lines > room_) Close();
    Open();
    if (lines > room_) return false;
    room_ -= lines;
    return true;
  }
  void Close() {
    if (!open_) return;
    QElapsedTimer clock;
    clock.start();
    buffer_.EndChanges();
    closeCost_ = clock.nsecsElapsed();
    open_ = false;
    joinable_ = true;
    closedAt_ = buffer_.Control().Revision();
  }
  // What comes next is a step of its own.
  void Break() {
    Close();
    joinable_ = false;
  }

 private:
  TCEBuffer& buffer_;
  bool open_ = false;
  bool joinable_ = false;
  quint64 closedAt_ = 0;
  QElapsedTimer opened_;
  qint64 closeCost_ = 0;
  int room_ = 0;  // lines the open batch may still add
};

}  // namespace

TDictionary* SharedDictionary() { return SharedSlot().get(); }

const TSpellLanguage* SpellLanguageOf(int index) {
  return index >= 0 && index < int(std::size(kSpellLanguages)) ? &kSpellLanguages[index] : nullptr;
}

void CheckInLanguage(TSpellDlg& spell, int languageIndex, const QString& dictFolder, QWidget* editor,
                     const QString& userFolder) {
  if (spell.Busy()) {
    spell.BringForward();
    return;
  }
  spell.CloseDictionary();
  QString baseName;
  if (const TSpellLanguage* language = SpellLanguageOf(languageIndex)) {
    baseName = QString::fromLatin1(language->BaseName);
    spell.SetDictionaryType(language->Language);
    spell.SetLabelLanguage(language->Language);
    spell.SetAccentIcons(language->Accents);
  }
  spell.DictionaryName = baseName + QStringLiteral(".dct");
  const QString path = dictFolder + spell.DictionaryName;
  if (!QFileInfo::exists(path)) {
    kw::ui::ShowMessage(QStringLiteral("Can not find dictionary\r\n\"%1\"\r\nYou can download dictionaries from the Holtfern web site")
                            .arg(path));
    return;
  }
  spell.UserDictionary = userFolder + baseName + QStringLiteral(".usr");
  spell.CheckEdit(editor);
}

// Marks the checker busy for a scope, and recreates a dialog whose style changed meanwhile.
// A check or a count lets events in while it runs: meanwhile the windows that were showing take no
// input but the checker's own windows', so the text it reads changes only by its own hand, and a
// close asked of them stops it.
class TSpellDlg::TBusy {
 public:
  explicit TBusy(TSpellDlg& owner) : owner_(owner), hold_(owner.OwnWindows(), [&owner] { owner.StopRunning(); }) {
    owner_.busy_ = true;
  }
  ~TBusy() {
    owner_.busy_ = false;
    if (owner_.dialog_ && owner_.dialogMadeStyle_ != owner_.dialogStyle_) owner_.CreateDialog();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TSpellDlg& owner_;
  const kw::ui::TInputHold hold_;
};

std::vector<QWidget*> TSpellDlg::OwnWindows() const {
  std::vector<QWidget*> own;
  if (dialog_) own.push_back(dialog_.get());
  if (wordForm_) own.push_back(wordForm_.get());
  return own;
}

void TSpellDlg::StopRunning() {
  // The check ends when its dialog is gone, the count when its window is.
  if (dialog_) dialog_->hide();
  if (wordForm_) wordForm_->hide();
}

TSpellDlg::TSpellDlg(QObject* owner) : QObject(owner), font_(QStringLiteral("MS Sans Serif")) {
  SetDictionaryInUseReporter(
      [](const QString& message) { MessageDlg(message, TMsgDlgType::mtError, kw::ui::mbOK); });
  font_.setPointSize(8);
  font_.setBold(true);
}

TSpellDlg::~TSpellDlg() {
  FreeDictionary();
  CloseDialog();
}

// ---- properties

void TSpellDlg::SetAccentIcons(TAccentSet accents) {
  accentIcons_ = accents;
  if (dialog_) dialog_->SetAccents(accents);
}

void TSpellDlg::SetDialogStyle(TDialogTypes style) {
  dialogStyle_ = style;
  // A running check keeps its dialog; the new one comes when it ends.
  if (!busy_ && dialog_) CreateDialog();
}

TAbsSpellDialog& TSpellDlg::SpellDialog() const {
  if (!dialog_) CreateDialog();
  return *dialog_;
}

void TSpellDlg::CreateDialog() const {
  switch (dialogStyle_) {
    case dtWordPerfect: dialog_ = std::make_unique<TWPSpellDlg>(); break;
    case dtMSWord: dialog_ = std::make_unique<TMSSpellDlg>(); break;
    case dtWordPro96: dialog_ = std::make_unique<TW96SpellDlg>(); break;
  }
  dialogMadeStyle_ = dialogStyle_;
  if (!ShowGlyphs) dialog_->HideGlyphs();
  dialog_->setFont(font_);
  dialog_->SetAccents(accentIcons_);
  dialog_->SetSuggestionCount(suggestions_);
  dialog_->HelpContext = helpContext_;
  dialog_->SetLanguage(labelLanguage_);
}

void TSpellDlg::SetDictionaryType(TLanguages language) {
  dictionaryType_ = language;
  static constexpr std::pair<TLanguages, TAccents> kAccentOf[] = {
      {lgFrench, acFrench}, {lgGerman, acGerman}, {lgNorwegian, acNorwegian}, {lgSpanish, acSpanish}};
  for (const auto& [lang, accent] : kAccentOf)
    if (lang == language) accentIcons_ |= accent;
}

void TSpellDlg::SetExclusionList(const QString& name) {
  exclusionList_ = name;
  if (TDictionary* dictionary = SharedDictionary(); dictionary && dictionary->Opened())
    dictionary->LoadExclusionList(name);
}

void TSpellDlg::SetFont(const QFont& font) {
  font_ = font;
  if (dialog_) dialog_->setFont(font);
}

void TSpellDlg::SetHelpContext(int context) {
  helpContext_ = context;
  if (dialog_) dialog_->HelpContext = context;
}

void TSpellDlg::SetLabelLanguage(TLanguages language) {
  labelLanguage_ = language;
  if (dialog_) dialog_->SetLanguage(language);
}

void TSpellDlg::SetSuggestions(int count) {
  if (count <= 0) {
    MessageDlg(QStringLiteral("Invalid number of suggestions."), TMsgDlgType::mtInformation, kw::ui::mbOK);
    count = 1;
  }
  suggestions_ = std::min(count, 255);
  if (dialog_) dialog_->SetSuggestionCount(suggestions_);
}

// ---- the dictionary

QString TSpellDlg::DictionaryFolder() const {
  if (DictionaryPath.compare(QLatin1String("APPLICATIONPATH"), Qt::CaseInsensitive) == 0)
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
  if (!DictionaryPath.isEmpty() && !DictionaryPath.endsWith(QLatin1Char('/'))) return DictionaryPath + QLatin1Char('/');
  return DictionaryPath;
}

bool TSpellDlg::OpenDictionary() {
  if (DictionaryName.isEmpty())
    DictionaryName = QString::fromUtf16(LanguageTexts(dictionaryType_).DictionaryName).toUpper() + QStringLiteral(".DCT");
  const QString folder = DictionaryFolder();
  if (!SharedSlot()) SharedSlot() = std::make_unique<TDictionary>();
  TDictionary& dictionary = *SharedSlot();
  if (!dictionary.AddDictionaryFile(FileInFolder(folder, DictionaryName))) {
    SharedSlot().reset();
    return false;
  }
  // A user dictionary without folder lies beside the dictionary; the file keeps its own spelling.
  const qsizetype slash = UserDictionary.lastIndexOf(QLatin1Char('/'));
  const QString userFolder = slash >= 0 ? UserDictionary.left(slash + 1)
                                        : QFileInfo(dictionary.Files().front()->FileName()).path() + '/';
  dictionary.LoadUserDictionary(FileInFolder(userFolder, UserDictionary.mid(slash + 1)));
  if (!exclusionList_.isEmpty()) dictionary.LoadExclusionList(exclusionList_);
  if (!AutoCorrectList.isEmpty()) LoadAutoCorrectList(folder);
  return true;
}

void TSpellDlg::LoadAutoCorrectList(const QString& folder) {
  QString path = AutoCorrectList;
  if (!QFileInfo::exists(path)) path = FileInFolder(folder, AutoCorrectList);
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    MessageDlg(AutoCorrectList + QStringLiteral(" file not found."), TMsgDlgType::mtError, kw::ui::mbOK);
    return;
  }
  const QByteArray data = file.readAll();
  const QString text = text::Utf8OrAnsiToUnicode(data);
  for (QStringView read : QStringView(text).split(QLatin1Char('\n'))) {
    if (read.endsWith(QLatin1Char('\r'))) read.chop(1);
    const QString line = text::LeftWhole(read, kAutoCorrectLineLength);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0 || equals + 1 == line.size()) continue;
    autoWrong_.append(SessionKey(line.left(equals)));
    autoRight_.append(line.mid(equals + 1));
  }
}

bool TSpellDlg::EnsureDictionary() {
  if (SharedDictionary() && SharedDictionary()->Opened()) return true;
  if (OpenDictionary()) return true;
  MessageDlg(QStringLiteral("Error opening dictionary ") + DictionaryFolder() + DictionaryName, TMsgDlgType::mtError,
             kw::ui::mbOK);
  CloseDialog();
  FreeDictionary();
  return false;
}

void TSpellDlg::CloseDictionary() {
  // The running check reads it between two events.
  if (!busy_) FreeDictionary();
}

void TSpellDlg::FreeDictionary() {
  std::unique_ptr<TDictionary> dictionary = std::move(SharedSlot());
  if (!dictionary) return;
  try {
    dictionary->CloseFiles();
  } catch (const kw::Exception& error) {
    MessageDlg(error.Message(), TMsgDlgType::mtError, kw::ui::mbOK);
  }
}

bool TSpellDlg::IsKnown(const QString& word) {
  if (!SharedDictionary() && !OpenDictionary()) return false;
  return SharedDictionary()->IsKnown(UnicodeToOem(word));
}

int TSpellDlg::AutoCorrection(const QByteArray& lowerWord) const {
  for (qsizetype i = 0; i < autoWrong_.size(); ++i)
    if (EqualIgnoringCase(autoWrong_[i], lowerWord)) return int(i);
  return -1;
}

// ---- the dialog

void TSpellDlg::BringForward() {
  if (wordForm_ && wordForm_->isVisible()) {
    wordForm_->raise();
    wordForm_->activateWindow();
    return;
  }
  if (!dialog_ || !dialog_->isVisible()) return;
  dialog_->raise();
  dialog_->activateWindow();
}

void TSpellDlg::ShowDialog(QWidget* control) {
  if (AutoShift) PlaceDialog(10);
  SpellDialog().SetMainWindow(control->window());
  SpellDialog().show();
  SpellDialog().raise();
  if (!ShowGlyphs) SpellDialog().HideGlyphs();
  SpellDialog().setFont(font_);
  SpellDialog().SetResultCode(srNone);
  SpellDialog().ClearSuggestions();
}

void TSpellDlg::CloseDialog() {
  for (const QPointer<QWidget>& window : disabled_)
    if (window) window->setEnabled(true);
  disabled_.clear();
  if (dialog_ && dialog_->isVisible()) dialog_->hide();
}

void TSpellDlg::PlaceDialog(int y) {
  if (!AutoShift || y == 0) return;
  const QScreen* screen = SpellDialog().screen();
  const int height = screen ? screen->geometry().height() : 768;
  const int top = y > height / 2 ? 10 : height - SpellDialog().frameGeometry().height() - 10;
  const int shift = top - SpellDialog().y();
  if (shift == 0) return;
  SpellDialog().move(SpellDialog().x(), top);
  // The pointer stays over the same point of the dialog.
  QCursor::setPos(QCursor::pos() + QPoint(0, shift));
}

void TSpellDlg::ShowCompletion(int result) const {
  const TLanguageTexts& texts = LanguageTexts(labelLanguage_);
  if (result == crStopped) return;
  MessageDlg(QString::fromUtf16(result == crNoReplacement ? texts.NoErrors : texts.Complete),
             TMsgDlgType::mtInformation, kw::ui::mbOK);
}

// ---- the check

int TSpellDlg::CheckEdit(QWidget* control) {
  if (busy_) {
    BringForward();
    return crStopped;
  }
  const TBusy busy(*this);
  return CheckControl(control);
}

int TSpellDlg::CheckControl(QWidget* control) {
  std::unique_ptr<TSpellEdit> edit = SpellEditOf(control);
  if (!edit) {
    MessageDlg(QStringLiteral("Error : Unknown control."), TMsgDlgType::mtError, kw::ui::mbOK);
    return crNoReplacement;
  }
  const int selStart = edit->SelStart();
  const int selLength = edit->SelLength();
  const SelectionKeptVisible visible(control);
  // Also when the check ends by an exception: no dialog left open, no window left disabled.
  auto cleanUp = qScopeGuard([&] {
    if (report_) CloseDialog();
    if (edit->Alive()) edit->SetSelection(selStart, selLength);
  });
  TCEBuffer buffer(*edit);
  const int result = CheckBuffer(buffer, control);
  if (report_) {
    if (ShowCompletedDialog) ShowCompletion(result);
    CloseDialog();
  }
  return result;
}

int TSpellDlg::CheckBuffer(TCEBuffer& buffer, QWidget* control) {
  // The document's modified mark is left alone: every change sets it, and while the check runs the
  // document can be closed, which must still ask to save what was not saved.
  TSpellEdit& edit = buffer.Control();
  buffer.SetSupportHTML(SupportHTML);
  if (!EnsureDictionary()) return crStopped;
  if (ForceModal && disabled_.empty()) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == dialog_.get() || !window->isVisible() || !window->isEnabled()) continue;
      window->setEnabled(false);
      disabled_.emplace_back(window);
    }
  }
  ShowDialog(control);

  bool noReplacement = true;
  bool stopped = false;
  Hourglass hourglass;
  Pump pump;
  ChangeBatches batches(buffer);
  QByteArray lastKnown;
  const TLanguageTexts& texts = LanguageTexts(labelLanguage_);
  for (;;) {
    hourglass.Set(true);
    if (pump.Due() && batches.Ripe()) batches.Close();
    if (!batches.IsOpen() && pump.Run() && !lastKnown.isEmpty()) {
      // The known words pass by in the dialog as fast as it can show them.
      const QString shown = OemToUnicode(lastKnown);
      SpellDialog().SetStatusText(QString::fromUtf16(texts.FoundStatus));
      SpellDialog().SetBadWord(shown);
      SpellDialog().SetWord(shown);
    }
    if (!edit.Alive() || SpellDialog().ResultCode() == srClose || !SpellDialog().isVisible()) {
      stopped = true;
      break;
    }
    if (buffer.Stale()) {
      buffer.LoadText();
      buffer.BackToWordStart();
    }
    const QByteArray word = buffer.GetNextWord();
    if (word.isEmpty()) break;
    TDictionary* dictionary = SharedDictionary();
    if (word.size() == 1 || buffer.AllDigits() || dictionary->IsKnown(word)) {
      lastKnown = word;
      continue;
    }
    lastKnown.clear();
    const QByteArray lower = SessionKey(buffer.WordText());
    // A correction the document has no room for (its length or its layout's height) is asked about,
    // not made cut.
    if (const int i = AutoCorrection(lower); i >= 0 && buffer.Takes(autoRight_[i]) && batches.OpenFor(autoRight_[i])) {
      buffer.ReplaceWord(autoRight_[i]);
    } else if (!skipAlways_.contains(lower)) {
      batches.Break();
      hourglass.Set(false);
      const int answer = Question(buffer, control, word);
      if (!edit.Alive() || answer == srClose) {
        stopped = true;
        break;
      }
      const QString shown = buffer.WordText();
      switch (answer) {
        case srReplace:
        case srReplaceAll: {
          noReplacement = false;
          // Any difference counts, letter case too: "paris" corrected to "Paris" is a correction.
          const QString replacement = SpellDialog().GetWord();
          if (replacement == shown) break;
          if (!buffer.Takes(replacement)) {
            MessageDlg(QStringLiteral("The document cannot hold more text: \"%1\" is left as it is.").arg(shown),
                       TMsgDlgType::mtInformation, kw::ui::mbOK);
            break;
          }
          if (answer == srReplaceAll) {
            autoWrong_.append(lower);
            autoRight_.append(replacement);
            // The words it changes without asking undo with it.
            batches.Open();
          }
          buffer.ReplaceWord(replacement);
          SpellDialog().SetWord(QString());
          break;
        }
        case srAdd:
          AddWord(word, shown);
          SpellDialog().FocusWord();
          break;
        case srSkipAll:
          skipAlways_.append(lower);
          break;
        default:
          break;
      }
    }
    SpellDialog().ClearSuggestions();
  }
  batches.Close();
  hourglass.Set(false);

  if (TDictionary* dictionary = SharedDictionary()) {
    try {
      dictionary->SaveUserDictionary();
    } catch (const kw::Exception& error) {
      MessageDlg(error.Message(), TMsgDlgType::mtError, kw::ui::mbOK);
    }
  }
  if (stopped) return crStopped;
  return noReplacement ? crNoReplacement : crReplaced;
}

int TSpellDlg::Question(TCEBuffer& buffer, QWidget* control, const QByteArray& word) {
  TSpellEdit& edit = buffer.Control();
  ShowPage(control);
  buffer.SelectWord();
  if (!SpellDialog().isVisible()) SpellDialog().show();
  if (AutoShift) PlaceDialog(buffer.GetLineTop());
  kw::core::ProcessMessages();
  if (!edit.Alive()) return srClose;
  const QString shown = buffer.WordText();
  SpellDialog().SetStatusText(QString::fromUtf16(LanguageTexts(labelLanguage_).NotFoundStatus));
  SpellDialog().SetBadWord(shown);
  SpellDialog().SetWord(shown);
  kw::core::ProcessMessages();
  if (!edit.Alive()) return srClose;
  if (AutoSuggest) SpellDialog().ShowSuggestions();
  SpellDialog().SetResultCode(srNone);
  SpellDialog().FocusWord();
  emit Questioned(shown);
  return WaitForAnswer(edit, control);
}

int TSpellDlg::WaitForAnswer(const TSpellEdit& edit, QWidget* control) {
  if (edit.Alive() && SpellDialog().isVisible() && SpellDialog().ResultCode() == srNone) {
    QEventLoop loop;
    connect(&SpellDialog(), &TAbsSpellDialog::Answered, &loop, &QEventLoop::quit);
    connect(&SpellDialog(), &TAbsSpellDialog::Hidden, &loop, &QEventLoop::quit);
    // The control is alive here; when its document is closed the wait ends.
    connect(control, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (QApplication::applicationState() == Qt::ApplicationActive) {
      SpellDialog().raise();
      SpellDialog().activateWindow();
    }
    loop.exec();
  }
  if (!edit.Alive() || !SpellDialog().isVisible()) return srClose;
  // An event loop left without an answer: the application is ending.
  return SpellDialog().ResultCode() == srNone ? srClose : SpellDialog().ResultCode();
}

void TSpellDlg::AddWord(const QByteArray& word, const QString& shown) {
  TDictionary* dictionary = SharedDictionary();
  const TLanguageTexts& texts = LanguageTexts(labelLanguage_);
  // The .usr files are in the dictionary's code page: a letter it lacks would come back as another.
  if (!TDictionary::CanStore(word)) {
    MessageDlg(WithWord(texts.CannotAdd, shown), TMsgDlgType::mtInformation, kw::ui::mbOK);
    return;
  }
  if (dictionary->IsKnown(word)) {
    MessageDlg(WithWord(texts.AlreadyKnown, shown), TMsgDlgType::mtInformation, kw::ui::mbOK);
    return;
  }
  if (ConfirmAdd &&
      MessageDlg(WithWord(texts.AddQuestion, shown), TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) !=
          kw::ui::mrYes)
    return;
  dictionary->AddUserWord(word);
  // On disk at once: a word the user added survives whatever happens before the check ends.
  try {
    dictionary->SaveUserDictionary();
  } catch (const kw::Exception& error) {
    MessageDlg(error.Message(), TMsgDlgType::mtError, kw::ui::mbOK);
  }
}

int TSpellDlg::CheckAll(QObject* container, bool report) {
  if (busy_) {
    BringForward();
    return crStopped;
  }
  const TBusy busy(*this);
  EnsureDictionary();
  report_ = false;
  auto restoreReport = qScopeGuard([this] {
    report_ = true;
    CloseDialog();
  });
  std::vector<QPointer<QWidget>> controls;
  for (QWidget* widget : container->findChildren<QWidget*>())
    if (IsEditControl(widget)) controls.emplace_back(widget);
  int result = crNoReplacement;
  bool noReplacement = true;
  for (const QPointer<QWidget>& control : controls) {
    if (!control) continue;
    result = CheckControl(control);
    if (result == crStopped) break;
    if (result == crReplaced) noReplacement = false;
  }
  CloseDialog();
  FreeDictionary();
  if (result == crNoReplacement && !noReplacement) result = crReplaced;
  if (report) ShowCompletion(result);
  return result;
}

// ---- counting and typing

bool TSpellDlg::CountWords(QWidget* control, int& words, int& unique) {
  std::unique_ptr<TSpellEdit> edit = SpellEditOf(control);
  if (!edit) return false;
  if (busy_) {
    BringForward();
    return false;
  }
  const TBusy busy(*this);
  TCEBuffer buffer(*edit);
  if (!wordForm_) wordForm_ = std::make_unique<TWordForm>();
  wordForm_->SetCounts(0, 0);
  wordForm_->show();
  wordForm_->raise();
  Pump pump;
  buffer.CountWords(words, unique, [&](int counted, int distinct) {
    if (pump.Run()) wordForm_->SetCounts(counted, distinct);
    return wordForm_->isVisible();
  });
  wordForm_->SetCounts(words, unique);
  return true;
}

void TSpellDlg::BadWordTyped(QWidget*, const QString&, int) {}

QString TSpellDlg::WordBeforeCaret(QWidget* control, int& start) {
  start = 0;
  std::unique_ptr<TSpellEdit> edit = SpellEditOf(control);
  if (!edit) return {};
  const QString text = edit->Text();
  const QByteArray oem = ControlTextToOem(text);
  int end = std::min<int>(edit->SelStart(), int(oem.size()));
  while (end > 0 && !IsWordChar(static_cast<unsigned char>(oem[end - 1]))) --end;
  start = end;
  while (start > 0 && IsWordChar(static_cast<unsigned char>(oem[start - 1]))) --start;
  return text.mid(start, end - start);
}

void TSpellDlg::CheckKey(QWidget* control, bool autoCorrect, int key) {
  std::unique_ptr<TSpellEdit> edit = SpellEditOf(control);
  if (!edit) return;
  if (!SharedDictionary()) OpenDictionary();
  if (key != '\r' && key != ' ') return;
  int start = 0;
  const QString word = WordBeforeCaret(control, start);
  if (word.isEmpty()) return;
  if (!autoCorrect) {
    if (!IsKnown(word)) BadWordTyped(control, word, start);
    return;
  }
  const int i = AutoCorrection(SessionKey(word));
  if (i < 0) {
    BadWordTyped(control, word, start);
    return;
  }
  const int selStart = edit->SelStart();
  const int selLength = edit->SelLength();
  const QString& replacement = autoRight_[i];
  edit->SetSelection(start, int(word.size()));
  edit->ReplaceSelection(replacement);
  edit->SetSelection(selStart + int(replacement.size() - word.size()), selLength);
}

void TSpellDlg::ShowPage(QWidget* control) {
  for (QWidget* widget = control; widget && !widget->isVisible(); widget = widget->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack) continue;
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(widget);
  }
}

}  // namespace kw::spell
