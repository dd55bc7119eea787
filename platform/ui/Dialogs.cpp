#include "platform/ui/Dialogs.h"

#include "platform/files/AtomicReplace.h"
#include "platform/print/PrintBackend.h"
#include "platform/print/Printer.h"
#include "platform/ui/Application.h"
#include "platform/ui/GradientForm.h"
#include "platform/ui/Placement.h"

#include <QApplication>
#include <algorithm>
#include <memory>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShowEvent>
#include <QScreen>
#include <QWindow>
#include <sys/stat.h>

namespace kw::ui {
namespace {

// A dialog without an owner is placed by the window manager, often in the screen's corner: it
// belongs to the active window and opens over its middle, unless the program placed it. Either way
// it opens wholly on the screen.
void PlaceOnOwner(QDialog& dialog) {
  QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : DialogOwner();
  if (owner == &dialog) owner = nullptr;
  if (!owner && !dialog.testAttribute(Qt::WA_Moved)) return;
  // Transient for the owner without becoming its child: the owner never deletes the dialog.
  if (owner && !dialog.parentWidget()) {
    dialog.winId();
    if (owner->windowHandle()) dialog.windowHandle()->setTransientParent(owner->windowHandle());
  }
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
  // Placed at the size it will show at: a window made smaller than its layout needs (a pick list
  // fitted to its columns) or than its caption grows on showing, and would grow off the middle.
  if (QLayout* layout = dialog.layout()) layout->activate();
  if (auto* form = qobject_cast<TGradientForm*>(&dialog)) form->FitCaption();
  // A window made wider or taller than a small screen would put its buttons out of reach.
  FitOnScreen(dialog);
  if (dialog.testAttribute(Qt::WA_Moved))
    KeepOnScreen(dialog);
  else if (owner)
    PlaceOver(dialog, *owner);
}

// Qt's font dialog has no text colour: a "Color" button in its effects shows the colour and changes it.
void AddColorButton(QFontDialog& box, QColor& color) {
  auto* button = new QPushButton(QFontDialog::tr("&Color..."), &box);
  button->setObjectName(QStringLiteral("ColorButton"));
  const auto showColor = [button, &color] {
    QPixmap swatch(button->iconSize());
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
  };
  showColor();
  QObject::connect(button, &QPushButton::clicked, &box, [&box, &color, showColor] {
    const QColor picked = QColorDialog::getColor(color, &box);
    if (!picked.isValid()) return;
    color = picked;
    showColor();
  });
  QGroupBox* effects = box.findChild<QGroupBox*>();
  QLayout* layout = effects && effects->layout() ? effects->layout() : box.layout();
  if (layout) layout->addWidget(button);
}

// A message box that fits its screen: a text taller than the screen leaves room for goes into a
// scrolling area, so the buttons, and the default one Return presses, stay in sight.
class TMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box to its text and places it
    if (FitText() && !event->spontaneous()) {
      if (QWidget* owner = parentWidget()) PlaceOver(*this, *owner->window());
      else KeepOnScreen(*this);
    }
  }

 private:
  // False when the box fits as it is.
  bool FitText() {
    const QScreen* shownOn = screen();
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!shownOn || !grid || !label || label->isHidden()) return false;
    const QSize room = shownOn->availableGeometry().size().shrunkBy(WindowFrame(*this));
    if (height() <= room.height()) return false;
    grid->setGeometry(rect());  // the label's place at the size Qt chose
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    // A copy of the label scrolls; Qt goes on sizing its own, hidden, label.
    auto* text = new QLabel(label->text());
    text->setObjectName(QStringLiteral("ScrolledText"));
    text->setTextFormat(label->textFormat());
    text->setTextInteractionFlags(label->textInteractionFlags());
    text->setWordWrap(true);
    auto* view = new QScrollArea(this);
    view->setObjectName(QStringLiteral("ScrolledTextArea"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWidgetResizable(true);
    view->setWidget(text);
    view->setFixedSize(label->width(), 0);
    label->hide();
    grid->addWidget(view, row, column, rows, columns);
    view->show();
    grid->invalidate();
    // What the rest of the box takes, the text as tall as the screen leaves room for.
    const int rest = grid->totalMinimumSize().height();
    view->setFixedHeight(std::max(room.height() - rest, text->fontMetrics().lineSpacing() * 3));
    grid->invalidate();
    setFixedSize(width(), grid->totalMinimumSize().height());
    return true;
  }
};

// Message boxes are dialogs: a title and a close button, no minimise or maximise.
void GiveDialogHints(QDialog& box) {
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// A box sizes itself to its text and buttons: a short text ("OK") would cut the title to "Z...5".
void FitToTitle(QMessageBox& box) {
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// "Text files (*.txt)|*.txt;*.log|All|*.*" -> Qt's "Text files (*.txt *.log);;All (*)".
QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ').replace(QStringLiteral("*.*"), QStringLiteral("*"));
    QString label = parts[i];
    label.remove(QRegularExpression(QStringLiteral("\\s*\\(.*\\)\\s*$")));
    result.append(label + " (" + patterns + ")");
  }
  return result.join(QStringLiteral(";;"));
}

QString CaptionOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
  }
  return ApplicationTitle();
}

// Qt's folder chooser refuses a typed folder that does not exist yet ("Directory not found"); this
// one makes it, as a destination typed elsewhere is made, and answers it.
class TFolderDialog : public QFileDialog {
 public:
  TFolderDialog(QWidget* parent, const QString& folder, DialogService::TCreateFolder create)
      : QFileDialog(parent, QString(), folder), create_(create) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    // The desktop's own chooser would decide on a new folder by itself.
    setOption(QFileDialog::DontUseNativeDialog);
  }
  QString Chosen() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

  void accept() override {
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text().trimmed() : QString();
    const QString path = typed.isEmpty() ? QString() : QDir::cleanPath(directory().absoluteFilePath(typed));
    if (path.isEmpty() || QFileInfo::exists(path)) return QFileDialog::accept();
    if (create_ == DialogService::TCreateFolder::AfterPrompt &&
        TMessageBox(QMessageBox::Question, windowTitle(), QStringLiteral("The specified directory does not exist. Create it?"),
                    QMessageBox::Yes | QMessageBox::No, this).exec() != QMessageBox::Yes)
      return;
    if (!QDir().mkpath(path)) {
      TMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("Cannot create the folder %1").arg(path),
                      QMessageBox::Ok, this);
      box.setTextFormat(Qt::PlainText);
      box.exec();
      return;
    }
    chosen_ = path;
    done(QDialog::Accepted);
  }

 private:
  DialogService::TCreateFolder create_;
  QString chosen_;
};

// A name the save could not write (a pipe or a device, a link into a missing folder, a folder that
// takes no new file) is told while the chooser is open, the name kept to be mended; only the
// chooser's own widgets can stay open for that, the desktop's would be gone.
class TSaveFileDialog : public QFileDialog {
 public:
  TSaveFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                  std::function<QString(const QString&)> savedAs)
      : QFileDialog(parent, caption, folder, filter), savedAs_(std::move(savedAs)) {
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontUseNativeDialog);
  }

  void accept() override {
    const QString name = selectedFiles().value(0);
    // A folder the chooser opens itself.
    if (!name.isEmpty() && !QFileInfo(name).isDir()) {
      try {
        kw::files::CheckReplaceable(savedAs_ ? savedAs_(name) : name);
      } catch (const kw::files::EFileWriteError& error) {
        TMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromUtf8(error.what()), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  std::function<QString(const QString&)> savedAs_;
};

class QtDialogService : public DialogService {
 public:
  void ShowMessage(const QString& text) override {
    TMessageBox box(QMessageBox::Information, ApplicationTitle(), DisplayText(text), QMessageBox::Ok, DialogOwner());
    box.setTextFormat(Qt::PlainText);
    GiveDialogHints(box);
    FitToTitle(box);
    box.exec();
  }

  void ShowNotice(const QString& text, std::function<void()> closed) override {
    auto* box = new TMessageBox(QMessageBox::Information, ApplicationTitle(), DisplayText(text), QMessageBox::Ok,
                                NoticeOwner());
    box->setTextFormat(Qt::PlainText);
    GiveDialogHints(*box);
    FitToTitle(*box);
    box->setWindowModality(Qt::NonModal);
    // The keys go on to the window the user types in; the box waits for its OK.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);  // an open notice never keeps the program from ending
    // Over a modal window only that window and those it stands for take clicks: the notice stands
    // for it, without being its child, so it can be closed now and does not go when that window
    // does.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() && modal != box->parentWidget()) {
      box->winId();
      if (modal->windowHandle()) box->windowHandle()->setTransientParent(modal->windowHandle());
    }
    // Once, also when a modal owner takes it along: the one waiting for its end must hear of it.
    auto tell = [pending = std::make_shared<std::function<void()>>(std::move(closed))] {
      if (const std::function<void()> done = std::exchange(*pending, nullptr)) done();
    };
    QObject::connect(box, &QDialog::finished, box, tell);
    QObject::connect(box, &QObject::destroyed, tell);
    box->show();
  }

  int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
    return MessageDlg(text, type, buttons, QString());
  }

  int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption) override {
    static const std::pair<TMsgDlgBtn, std::pair<QMessageBox::StandardButton, int>> kButtons[] = {
        {mbYes, {QMessageBox::Yes, mrYes}},       {mbNo, {QMessageBox::No, mrNo}},
        {mbOK, {QMessageBox::Ok, mrOk}},          {mbCancel, {QMessageBox::Cancel, mrCancel}},
        {mbAbort, {QMessageBox::Abort, mrAbort}}, {mbRetry, {QMessageBox::Retry, mrRetry}},
        {mbIgnore, {QMessageBox::Ignore, mrIgnore}}, {mbAll, {QMessageBox::YesToAll, mrAll}}};
    TMessageBox box(DialogOwner());
    GiveDialogHints(box);
    box.setWindowTitle(MessageCaption(type, caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(text));
    switch (type) {
      case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
      case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
      case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
      case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
      case TMsgDlgType::mtCustom: break;
    }
    for (const auto& [flag, mapping] : kButtons)
      if (buttons & flag) box.addButton(mapping.first);
    FitToTitle(box);  // after the icon: setting one lays the box out anew
    box.exec();
    const auto chosen = box.standardButton(box.clickedButton());
    for (const auto& [flag, mapping] : kButtons)
      if (mapping.first == chosen) return mapping.second;
    return mrCancel;
  }

  bool InputQuery(const QString& caption, const QString& prompt, QString& value, QChar passwordChar) override {
    bool ok = false;
    const QString text = QInputDialog::getText(DialogOwner(), caption, prompt,
                                               passwordChar.isNull() ? QLineEdit::Normal : QLineEdit::Password,
                                               value, &ok);
    if (ok) value = text;
    return ok;
  }

  bool OpenFile(TFileDialog& dialog) override {
    QFileDialog box(DialogOwner(), dialog.Title, dialog.InitialDir, QtFilter(dialog.Filter));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(dialog.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return RunFileDialog(box, dialog);
  }

  bool SaveFile(TFileDialog& dialog) override {
    TSaveFileDialog box(DialogOwner(), dialog.Title, dialog.InitialDir, QtFilter(dialog.Filter), dialog.SavedAs);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    return RunFileDialog(box, dialog);
  }

  bool SelectDirectory(QString& folder, TCreateFolder create) override {
    TFolderDialog box(DialogOwner(), folder, create);
    if (box.exec() != QDialog::Accepted || box.Chosen().isEmpty()) return false;
    folder = box.Chosen();
    return true;
  }

  bool ChooseFont(QFont& font, QColor& color) override {
    QFontDialog box(font, DialogOwner());
    box.setOption(QFontDialog::DontUseNativeDialog);  // the colour button goes into its effects
    QColor chosen = color;
    AddColorButton(box, chosen);
    if (box.exec() != QDialog::Accepted) return false;
    font = box.selectedFont();
    color = chosen;
    return true;
  }

  bool ChooseColor(QColor& color) override {
    const QColor chosen = QColorDialog::getColor(color, DialogOwner());
    if (!chosen.isValid()) return false;
    color = chosen;
    return true;
  }

  bool Print(TPrintDialog& dialog) override {
    // Without a device the dialog gets one of its own, whose choice of device is then lost.
    const std::unique_ptr<kw::print::TPrinterDevice> own =
        dialog.Printer ? nullptr : kw::print::PrintBackend().CreatePrinterDevice(false);
    return (dialog.Printer ? *dialog.Printer : *own).ExecPrintDialog(dialog, DialogOwner());
  }

  bool PrinterSetup(kw::print::TPrinterDevice& printer) override { return printer.ExecPageSetupDialog(DialogOwner()); }

  int ShowModal(QDialog& dialog) override {
    const int result = dialog.exec();
    return result == QDialog::Rejected ? mrCancel : result;
  }

 private:
  static bool RunFileDialog(QFileDialog& box, TFileDialog& dialog) {
    if (!dialog.DefaultExt.isEmpty()) box.setDefaultSuffix(dialog.DefaultExt);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    if (dialog.ExecutablesOnly) box.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    const QStringList filters = box.nameFilters();
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
      box.selectNameFilter(filters[dialog.FilterIndex - 1]);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.Files = box.selectedFiles();
    dialog.FileName = dialog.Files.first();
    dialog.FilterIndex = static_cast<int>(filters.indexOf(box.selectedNameFilter())) + 1;
    return true;
  }
};

QtDialogService& RealDialogs() {
  static QtDialogService service;
  return service;
}

DialogService* g_service = nullptr;

}  // namespace

DialogService& Dialogs() { return g_service ? *g_service : RealDialogs(); }

DialogService* InstallDialogService(DialogService* service) { return std::exchange(g_service, service); }

void ShowMessage(const QString& text) { Dialogs().ShowMessage(text); }
void ShowNotice(const QString& text, std::function<void()> closed) { Dialogs().ShowNotice(text, std::move(closed)); }

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Dialogs().MessageDlg(text, type, buttons);
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption) {
  return Dialogs().MessageDlg(text, type, buttons, caption);
}

QString MessageCaption(TMsgDlgType type, const QString& caption) { return caption.isEmpty() ? CaptionOf(type) : caption; }

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  return Dialogs().InputQuery(caption, prompt, value, QChar());
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) {
  QString value = defaultValue;
  return InputQuery(caption, prompt, value) ? value : defaultValue;
}

bool ReadOnlyReplaceAgreed(const QString& path) {
  struct stat info{};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) != 0)
    return true;
  return MessageDlg(QStringLiteral("%1 is read-only.\r\nDo you want to replace it anyway?").arg(path),
                    TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
}

bool PrintDialog(kw::print::TPrinter& printer, TPrintDialog& dialog) {
  dialog.Printer = &printer.Device();
  dialog.FileName = printer.NextPdfFileName();
  dialog.FileRefusal = &kw::print::TPrinter::PdfFileRefusal;
  dialog.Copies = std::max(dialog.Copies, 1);
  if (!Dialogs().Print(dialog)) return false;
  dialog.Copies = std::max(dialog.Copies, 1);
  if (dialog.PageRange) {
    dialog.FromPage = std::clamp(dialog.FromPage, dialog.MinPage, dialog.MaxPage);
    dialog.ToPage = std::clamp(dialog.ToPage, dialog.FromPage, dialog.MaxPage);
  }
  printer.SetPdfFileName(dialog.FileName);
  printer.SetCopies(dialog.Copies);
  return true;
}

bool PrinterSetupDialog() { return Dialogs().PrinterSetup(kw::print::Printer()->Device()); }

// None is active for a moment after a file chooser closes; the window system may still call a
// window active that the program has hidden (after a modal dialog gave it back the focus).
namespace {

// The program's main window while it shows.
QWidget* ShownMainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && !qobject_cast<QDialog*>(window) && !window->windowFlags().testFlag(Qt::Popup))
      return window;
  return nullptr;
}

}  // namespace

QWidget* DialogOwner() {
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible()) return active;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal->isVisible()) return modal;
  return ShownMainWindow();
}

QWidget* NoticeOwner() {
  // The main window: a modal box or a passing window that happens to be active (Find, a form)
  // would take the notice with it when it closes, unread.
  return ShownMainWindow();
}

int ShowModal(QDialog& dialog) {
  PlaceOnOwner(dialog);
  return Dialogs().ShowModal(dialog);
}

QString DisplayText(const QString& text) {
  QString shown = text;
  return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace kw::ui
