#pragma once
// Every message box, input query, common dialog and modal window of the suite goes through here.
// In the program they show the real Qt dialogs; a test installs a TScriptedDialogs, which answers
// them from its script instead and records what was asked.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace kw::print {
class TPrinter;
class TPrinterDevice;
}

namespace kw::ui {

// Results of a modal window, with the class library's numbers.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8 };

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64, mbAll = 128 };
using TMsgDlgButtons = int;  // an or-ed set of TMsgDlgBtn
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The file dialogs' request: what the caller sets before, and FileName/Files after a true return.
struct TFileDialog {
  QString Title;
  QString Filter;      // "Documents (*.kwd)|*.kwd|All files (*.*)|*.*": name|patterns pairs
  int FilterIndex = 1;  // 1-based
  QString InitialDir;
  QString DefaultExt;  // without the dot
  QString FileName;
  bool MultiSelect = false;
  bool ExecutablesOnly = false;  // lists only programs (and folders), whatever their names
  QStringList Files;
  // Save: the file the caller writes for a chosen name when that is another (an extension of its
  // own, a name of its own in the chosen folder); the chooser checks that one. None: the name.
  std::function<QString(const QString&)> SavedAs;
  // Save: the chooser asks before a chosen name that exists is replaced; off where the caller
  // answers such a name itself, so the user meets one question, not two.
  bool OverwritePrompt = true;
};

struct TPrintDialog {
  int Copies = 1;
  int MinPage = 1, MaxPage = 1;
  int FromPage = 1, ToPage = 1;
  bool PageRange = false;  // out: the user chose pages From..To
  // The device the dialog sets up (printer, paper); none: a dialog of its own, whose choice of
  // device is lost.
  kw::print::TPrinterDevice* Printer = nullptr;
  // In: the PDF file the job will write; out: the one chosen (empty when a printer was chosen).
  QString FileName;
  // Why the job could not write a file the user names (empty when it can); the dialog tells and
  // stays open. None: only the dialog's own checks.
  std::function<QString(const QString&)> FileRefusal;
};

// A test's answers; see TScriptedDialogs.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void ShowMessage(const QString& text) = 0;
  // A message box for work that started by itself: it holds no window and takes no key from the
  // window the user types in. Returns at once; `closed` runs once it has been closed. By default
  // (a script) the plain message, then `closed`.
  virtual void ShowNotice(const QString& text, std::function<void()> closed) {
    ShowMessage(text);
    if (closed) closed();
  }
  virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
  // A message box with a caption of its own in place of its type's; by default the plain box.
  virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption) {
    (void)caption;
    return MessageDlg(text, type, buttons);
  }
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value, QChar passwordChar) = 0;
  virtual bool OpenFile(TFileDialog& dialog) = 0;
  virtual bool SaveFile(TFileDialog& dialog) = 0;
  // The folder chooser: starts at `folder`, which takes the chosen folder on OK. A typed folder that
  // does not exist is made, at once or once the user has confirmed it.
  enum class TCreateFolder { Silently, AfterPrompt };
  virtual bool SelectDirectory(QString& folder, TCreateFolder create) = 0;
  bool SelectDirectory(QString& folder) { return SelectDirectory(folder, TCreateFolder::Silently); }
  virtual bool ChooseFont(QFont& font, QColor& color) = 0;
  virtual bool ChooseColor(QColor& color) = 0;
  virtual bool Print(TPrintDialog& dialog) = 0;
  // Sets up `printer` (paper, orientation); the choice stays with it.
  virtual bool PrinterSetup(kw::print::TPrinterDevice& printer) = 0;
  virtual int ShowModal(QDialog& dialog) = 0;
};

// The service in use: the real dialogs unless a script is installed.
DialogService& Dialogs();
// Installs `service` (not owned) in place of the current one; returns the one it replaces.
DialogService* InstallDialogService(DialogService* service);

// The calls the suite's code makes.
void ShowMessage(const QString& text);
void ShowNotice(const QString& text, std::function<void()> closed);
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
// The same with the caption `caption` instead of the type's ("Error", "Confirm"...).
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption);
// The caption a message box of `type` shows: `caption` when given, else the type's.
QString MessageCaption(TMsgDlgType type, const QString& caption = {});
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
// The print dialog on `printer`: on OK the chosen device, file and copies stay with the printer
// for its next jobs, and `dialog` tells the copies and the page range.
bool PrintDialog(kw::print::TPrinter& printer, TPrintDialog& dialog);
// Before a save replaces the file at `path` (links followed): true when it is no file the user
// marked read-only (no write permission for anyone), or when the user, asked, agrees to replace
// it anyway.
bool ReadOnlyReplaceAgreed(const QString& path);
// The printer setup dialog on the application's printer.
bool PrinterSetupDialog();
// The modal window's result: mrOk/mrCancel/... as its buttons set them (QDialog::Accepted is mrOk).
int ShowModal(QDialog& dialog);
// The window a dialog opened now belongs to: the active one, else the modal one in use, else the
// first main window showing; never a hidden window (a box it owned would keep a program whose
// main window has closed from ending), so nullptr when none shows.
QWidget* DialogOwner();
// The window a notice belongs to: the main window, which outlasts it, never a passing or modal one;
// nullptr while no main window shows.
QWidget* NoticeOwner();

// Texts of the message boxes: "\r\n", or a carriage return alone, in a message shows as a line break.
QString DisplayText(const QString& text);

}  // namespace kw::ui
