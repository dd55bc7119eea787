/*
 * Shows type2.lis and pubring.mix from the MixMaster folder and replaces them with copies
 * downloaded from an address the user picks. The constructor builds the window, ties the HTTP
 * client's events to the message label and calls FormCreate, which loads both files and the saved
 * addresses. BtnUpdateFilesClick saves the addresses, has FetchFile get the files one after the
 * other, then calls FormCreate again to show what is on disk. Events keep running during a
 * download, so the window can be asked to close in the middle of one; closing_ and closeAsked tell
 * the update to end without touching the display further.
 */
#include "mail/ui/MixFrm.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/SpeedButton.h"
#include "mail/MixMaster.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"
#include "platform/text/CodePages.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

namespace {

// "Updated on Sunday, December 13, 1998, at 05:20 PM"; empty for a missing file.
QString UpdatedOn(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  // A fixed locale keeps day and month names in English whatever the system language is.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QDateTime when = info.lastModified();
  return QStringLiteral("Updated on ") + english.toString(when, QStringLiteral("dddd, MMMM d, yyyy")) +
         QStringLiteral(", at ") + english.toString(when, QStringLiteral("hh:mm AP"));
}

QString FileText(const QString& path) {
  QFile file(path);
  // A missing or unreadable file gives empty text, so the window still opens, with an empty memo.
  return file.open(QIODevice::ReadOnly) ? kw::text::Utf8OrAnsiToUnicode(file.readAll()) : QString();
}

QLabel* InfoLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = Named<QLabel>(name, text, parent);
  label->setAlignment(Qt::AlignCenter);
  // A label leaves its background unpainted by default, so the colour set below would not show
  // without this. The text colour is set along with it because a dark theme's light text would be
  // hard to read on pale yellow.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));  // the tooltip colour
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  return label;
}

QPlainTextEdit* FileMemo(const char* name, QWidget* parent) {
  auto* memo = Named<QPlainTextEdit>(name, parent);
  memo->setReadOnly(true);
  // Long lines stay whole and the fixed-width font below keeps columns aligned.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return memo;
}

// The question before a file is replaced: the answer's date and length lines, then the sentence.
QString ReplaceQuestion(const QStringList& header, const QString& fileName) {
  // Header names are matched without regard to case, as HTTP treats them. An answer with a length
  // but no date puts one line above the question; an answer with neither leaves just the empty
  // line and the sentence.
  QString question;
  for (const QString& line : header)
    if (line.startsWith(QLatin1String("Last-Modified:"), Qt::CaseInsensitive) ||
        line.startsWith(QLatin1String("Content-Length:"), Qt::CaseInsensitive))
      question += line + QStringLiteral("\r\n");
  return question + QStringLiteral("\r\nReplace your existing \"") + fileName + QStringLiteral("\" file with this one?");
}

}  // namespace

TMixForm::TMixForm(const QString& mixExe, QWidget* owner) : TGradientForm(owner), mixExe_(mixExe) {
  setObjectName(QStringLiteral("MixForm"));
  setWindowTitle(QStringLiteral("  MixMaster Actions"));
  resize(512, 365);

  auto* top = new QWidget(this);
  top->setFixedHeight(55);
  CmBxMixUrls = Named<QComboBox>("CmBxMixUrls", top);
  CmBxMixUrls->setEditable(true);
  // Enter does not add the typed text by itself; CmBxMixUrlsExit is what puts a new address into
  // the list, after checking for a duplicate.
  CmBxMixUrls->setInsertPolicy(QComboBox::NoInsert);
  CmBxMixUrls->setMinimumWidth(197);
  CmBxMixUrls->lineEdit()->installEventFilter(this);
  BtnDelete = Named<QToolButton>("BtnDelete", top);
  BtnDelete->setText(QStringLiteral("X"));
  BtnDelete->setFixedSize(22, 20);
  QFont bold = BtnDelete->font();
  bold.setBold(true);
  BtnDelete->setFont(bold);
  BtnDelete->setToolTip(QStringLiteral("Remove this address from the list"));
  LblMsgs = Named<QLabel>("LblMsgs", top);
  BtnUpdateFiles = SpeedButton(top, "BtnUpdateFiles", QStringLiteral("Update the MixMaster files"), "view-refresh");
  BtnCancel = SpeedButton(top, "BtnCancel", QStringLiteral("Cancel"), "process-stop");
  BtnCancel->setEnabled(false);
  BtnExit = SpeedButton(top, "BtnExit", QStringLiteral("Exit"), "application-exit");
  auto* address = new QHBoxLayout;
  address->addWidget(CmBxMixUrls, 1);
  address->addWidget(BtnDelete);
  auto* left = new QVBoxLayout;
  left->addLayout(address);
  left->addWidget(LblMsgs);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(6, 2, 6, 2);
  topRow->addLayout(left, 1);
  topRow->addSpacing(24);
  topRow->addWidget(BtnUpdateFiles);
  topRow->addWidget(BtnCancel);
  topRow->addWidget(BtnExit);

  LblListName = InfoLabel("LblListName", QStringLiteral(" type2.lis"), this);
  LblListFileDate = InfoLabel("LblListFileDate", QString(), this);
  LblringName = InfoLabel("LblringName", QStringLiteral(" pubring.mix"), this);
  LblRingFileDate = InfoLabel("LblRingFileDate", QString(), this);
  const auto filePanel = [this](QLabel* name, QLabel* date) {
    auto* panel = new QWidget(this);
    panel->setFixedHeight(28);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(name, 1);
    row->addWidget(date, 3);
    return panel;
  };
  MemoMixList = FileMemo("MemoMixList", this);
  MemoMixList->setFixedHeight(114);
  MemoMixRing = FileMemo("MemoMixRing", this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top);
  layout->addWidget(filePanel(LblListName, LblListFileDate));
  layout->addWidget(MemoMixList);
  layout->addWidget(filePanel(LblringName, LblRingFileDate));
  layout->addWidget(MemoMixRing, 1);

  // All the events write to the same label, so a later one replaces the text of an earlier one.
  HTTP.OnOpen = [this](QObject*) { LblMsgs->setText(QStringLiteral("Opening connection")); };
  HTTP.OnSending = [this](QObject*) { LblMsgs->setText(QStringLiteral("Sending request")); };
  HTTP.OnProgress = [this](QObject*, int, qint64 transferred) {
    LblMsgs->setText(QString::number(transferred) + QStringLiteral(" bytes received"));
  };
  HTTP.OnClosed = [this](QObject*) { LblMsgs->setText(QStringLiteral("Connection closed")); };
  HTTP.OnCancel = [this](QObject*) { LblMsgs->setText(QStringLiteral("Operation canceled")); };
  HTTP.OnError = [this](QObject*, QString& message) { LblMsgs->setText(message); };

  connect(BtnUpdateFiles, &QToolButton::clicked, this, &TMixForm::BtnUpdateFilesClick);
  connect(BtnCancel, &QToolButton::clicked, this, [this] { HTTP.Cancel(); });
  // accept() ends in done(), so Exit takes the path that cancels a running request and saves the
  // addresses.
  connect(BtnExit, &QToolButton::clicked, this, &QDialog::accept);
  connect(BtnDelete, &QToolButton::clicked, this, &TMixForm::BtnDeleteClick);
  FormCreate();
}

QString TMixForm::ListFile() const { return DataDir() + QStringLiteral("mixfiles.txt"); }

void TMixForm::FormCreate() {
  // Runs at construction and again after an update, so it must cope with widgets that are already
  // filled.
  mixFolder_ = kw::mail::MixFolder(mixExe_);
  LblListFileDate->setText(UpdatedOn(mixFolder_ + QStringLiteral("type2.lis")));
  LblRingFileDate->setText(UpdatedOn(mixFolder_ + QStringLiteral("pubring.mix")));
  MemoMixList->setPlainText(FileText(mixFolder_ + QStringLiteral("type2.lis")));
  MemoMixRing->setPlainText(FileText(mixFolder_ + QStringLiteral("pubring.mix")));
  QFile list(ListFile());
  // Without a readable address file the box keeps what it holds, and the rest of the window is
  // filled already.
  if (!list.open(QIODevice::ReadOnly)) return;
  // The encoding found is kept in listEncoding_ so that SaveAddressList writes the file back in
  // the same one.
  QStringList addresses = kw::text::TextFileLines(list.readAll(), &listEncoding_);
  // Empty lines are dropped here, so the next save removes them from the file too.
  addresses.removeAll(QString());
  CmBxMixUrls->clear();
  CmBxMixUrls->addItems(addresses);
  CmBxMixUrls->setCurrentIndex(addresses.isEmpty() ? -1 : 0);
}

void TMixForm::SaveAddressList() const {
  QStringList addresses;
  // Saves the entries of the list, not the edit text: an address typed but not yet added is left
  // out. Both callers run this inside a try, so a failed write reaches the user as a message.
  for (int i = 0; i < CmBxMixUrls->count(); ++i) addresses << CmBxMixUrls->itemText(i);
  kw::files::WriteFileAtomically(ListFile(), kw::text::TextFileOfLines(addresses, listEncoding_));
}

void TMixForm::BtnDeleteClick() {
  // Edit text that matches no entry removes nothing. The file on disk changes at the next save, on
  // an update or on closing.
  const int index = CmBxMixUrls->findText(CmBxMixUrls->currentText(), Qt::MatchExactly);
  if (index >= 0) CmBxMixUrls->removeItem(index);
}

void TMixForm::CmBxMixUrlsExit() {
  const QString text = CmBxMixUrls->currentText();
  // The exact match respects case, so two spellings that differ in case become two entries.
  if (!text.isEmpty() && CmBxMixUrls->findText(text, Qt::MatchExactly) < 0) {
    CmBxMixUrls->addItem(text);
    // Making the new entry current lets BtnUpdateFilesClick find the same address again by its
    // index after the reload.
    CmBxMixUrls->setCurrentIndex(CmBxMixUrls->count() - 1);
  }
}

bool TMixForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CmBxMixUrls->lineEdit() && event->type() == QEvent::FocusOut) CmBxMixUrlsExit();
  return TGradientForm::eventFilter(watched, event);
}

int TMixForm::FetchFile(const QString& address, const QString& fileName) {
  // Returns the HTTP status and throws when the file cannot be written. A replacement the user
  // declines returns its 2xx status too, so the caller cannot tell it from a finished one.
  const QString target = mixFolder_ + fileName;
  // The answer goes beside the file and replaces it only whole, so a broken download leaves the old one.
  kw::files::TempFile part(QLatin1Char('.') + fileName + QLatin1Char('.'), QStringLiteral(".part"), mixFolder_);
  {
    // The inner block closes the file before its permissions are set and it takes the target's
    // place.
    QFile body(part.Path());
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw kw::Exception(QStringLiteral("Cannot write ") + part.Path() + QStringLiteral(": ") + body.errorString());
    HTTP.URL = address;
    HTTP.Get(body);
    // Buffered bytes may fail to reach the disk only now, when it is full for example; the closing
    // destructor would report nothing.
    if (!body.flush()) throw kw::Exception(QStringLiteral("Cannot write ") + part.Path() + QStringLiteral(": ") + body.errorString());
  }
  const int status = HTTP.StatusCode();
  // Whole-number division: 200 to 299 give 2 and go on, while 404 gives 4 and returns, so the body
  // of an error answer never replaces the user's file.
  if (status / 100 != 2) return status;
  if (kw::ui::MessageDlg(ReplaceQuestion(HTTP.Header, fileName), kw::ui::TMsgDlgType::mtConfirmation,
                         kw::ui::mbYes | kw::ui::mbNo) != kw::ui::mrYes)
    return status;
  // The new file takes over the permissions of the one it replaces; a first download gets owner
  // read and write, everyone else read. This happens before the swap, so the target never appears
  // with the temporary file's permissions.
  if (QFileInfo::exists(target)) QFile::setPermissions(part.Path(), QFile::permissions(target));
  else QFile::setPermissions(part.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther);
  kw::files::ReplaceFile(part.Path(), target);
  // Comes after the replacement, so if that throws, the part file still belongs to `part`.
  part.Release();
  return status;
}

void TMixForm::BtnUpdateFilesClick() {
  // File names are appended to this text as they stand, so the address has to end with its slash.
  // It is copied once, so both files come from the same place even if the box changes during the
  // download.
  const QString base = CmBxMixUrls->currentText();
  QString failure;
  // Both variables stand outside the block because they are read once the hold has ended.
  bool closeAsked = false;
  {
    // The download waits letting events in: only Cancel and Exit take input meanwhile, and a close
    // asked meanwhile ends the request.
    const kw::ui::TInputHold hold({BtnCancel, BtnExit}, [this, &closeAsked] {
      closeAsked = true;
      HTTP.Cancel();
    });
    try {
      // Saved before the download because FormCreate reloads the box from this file afterwards; an
      // address added since the last save would otherwise vanish from it.
      SaveAddressList();
      BtnUpdateFiles->setEnabled(false);
      BtnCancel->setEnabled(true);
      const auto report = [&](int status, const QString& file, const QString& fileName) {
        if (status / 100 == 2) return;
        // The first header line is shown when there is one; with no header, a status of 404 shows
        // as "404".
        const QString answer = HTTP.Header.value(0, QString::number(status));
        LblMsgs->setText(answer);
        kw::ui::ShowMessage(fileName + QStringLiteral(" was not fetched: the server answered \"") + answer +
                            QStringLiteral("\"\r\n") + base + file);
      };
      QString list = QStringLiteral("type2.list");
      // The list is asked for as type2.list and stored as type2.lis. Only a 404 leads to a second
      // try under the short name; a 500, for example, is reported at once. `list` keeps the name
      // tried last, so the message shows the address that really failed.
      int status = FetchFile(base + list, QStringLiteral("type2.lis"));
      if (status == 404) {
        list = QStringLiteral("type2.lis");
        status = FetchFile(base + list, QStringLiteral("type2.lis"));
      }
      report(status, list, QStringLiteral("type2.lis"));
      // A refused list does not keep the second file from being fetched; only an exception skips
      // it.
      report(FetchFile(base + QStringLiteral("pubring.mix"), QStringLiteral("pubring.mix")), QStringLiteral("pubring.mix"),
             QStringLiteral("pubring.mix"));
    } catch (const std::exception& error) {
      // The text is kept for later, so the buttons are restored before the error is shown.
      failure = QString::fromUtf8(error.what());
    }
  }
  BtnUpdateFiles->setEnabled(true);
  BtnCancel->setEnabled(false);
  // Once the window is closing, no message may pop up and nothing is reloaded.
  if (closing_ || closeAsked) return;
  if (!failure.isEmpty()) {
    kw::ui::MessageDlg(failure, kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return;
  }
  // FormCreate rebuilds the box and selects its first entry, so the choice is put back by index.
  // With index 2 and three addresses reloaded it stays 2; with only two left it becomes -1, no
  // selection.
  const int index = CmBxMixUrls->currentIndex();
  FormCreate();
  CmBxMixUrls->setCurrentIndex(index < CmBxMixUrls->count() ? index : -1);
}

void TMixForm::FormClose() {
  try {
    SaveAddressList();
  } catch (const std::exception& error) {
    // A failed save is shown but does not stop the window from closing.
    kw::ui::MessageDlg(QString::fromUtf8(error.what()), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
  }
}

void TMixForm::done(int result) {
  // Closing while a file is coming ends its request first; the update then unwinds.
  closing_ = true;
  // closing_ is set before this call, so an update that goes on after the cancel already finds it
  // set.
  HTTP.Cancel();
  FormClose();
  TGradientForm::done(result);
}

void ShowMixForm(QWidget* owner) {
  // Missing settings give an empty path, which goes through the same installation check as a wrong
  // one.
  const QString mixExe = SettingsMemo ? SettingsMemo->Line(40) : QString();
  if (!kw::mail::MixInstalled(mixExe)) {
    kw::ui::ShowMessage(QStringLiteral("MixMaster not installed"));
    return;
  }
  // The form lives on the stack, so ShowModal must not return before the window has closed.
  TMixForm form(mixExe, owner);
  kw::ui::ShowModal(form);
}
