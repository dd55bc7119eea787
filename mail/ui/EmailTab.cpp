#include "mail/ui/EmailTab.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPointer>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

#include "controls/ExtPage.h"
#include "controls/PasswordInputQuery.h"
#include "controls/SpeedButton.h"
#include "controls/adblist.h"
#include "controls/kwStatus.h"
#include "mail/DataModMail.h"
#include "mail/MailCheck.h"
#include "mail/MailFetch.h"
#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "mail/VardEncryption.h"
#include "mail/ui/AddEmailFrm.h"
#include "mail/ui/DomainsFrm.h"
#include "mail/ui/MlBigViewFrm.h"
#include "mail/ui/PgpActions.h"
#include "mail/ui/SelectPopServerFrm.h"
#include "mail/ui/ViewFill.h"
#include "platform/core/EventWait.h"
#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/files/FileNames.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Icons.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"
#include "words/ProgressWindow.h"
#include "words/kwRich.h"

using kw::controls::TDBListColumn;
using kw::controls::TDBListView;
using kw::mail::Wipe;
using kw::ui::Named;

namespace {

// The folder images by exact name: user folders, Trash, InBox and OutBox, Sent.
QIcon FolderIcon(const QString& name, const QStyle& style) {
  QIcon icon;
  if (name == QLatin1String("Trash")) {
    icon = kw::ui::StandardIcon(QStyle::SP_TrashIcon);
  } else if (name == QLatin1String("InBox") || name == QLatin1String("OutBox")) {
    icon = kw::ui::StandardIcon(QStyle::SP_DirHomeIcon);
  } else if (name == QLatin1String("Sent")) {
    icon = kw::ui::StandardIcon(QStyle::SP_DialogYesButton);
  } else {
    icon.addPixmap(style.standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
    icon.addPixmap(style.standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
  }
  return icon;
}

// The attachment image by the three characters after the dot: 1 documents and texts, 2 zip
// archives, 0 anything else (case counts).
int AttachmentImage(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1, 3);
  if (extension == QLatin1String("doc") || extension == QLatin1String("txt")) return 1;
  if (extension == QLatin1String("zip")) return 2;
  return 0;
}

bool SettingOn(int line) { return SettingsMemo && SettingsMemo->Line(line) == QLatin1String("Yes"); }

QStringList SettingLines(int first, int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines.append(SettingsMemo ? SettingsMemo->Line(first + i) : QString());
  return lines;
}

}  // namespace

TEmailTab::TEmailTab(TTabSheet* sheet, THost host, QObject* owner) : TFeatureTab(sheet, owner), host_(std::move(host)) {
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(BuildButtons(sheet));

  auto* split = new QSplitter(Qt::Horizontal, sheet);
  MlTreeView = Named<QTreeWidget>("MlTreeView", split);
  MlTreeView->setHeaderHidden(true);
  MlTreeView->setRootIsDecorated(false);
  MlTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MlTreeView->setMinimumWidth(110);
  MlTreeView->installEventFilter(this);
  auto* right = new QSplitter(Qt::Vertical, split);
  MlDBListView = Named<TDBListView>("MlDBListView", right);
  MlDBListView->SetViewStyle(kw::controls::vsReport);
  MlDBListView->SetReadOnly(true);
  MlDBListView->SetRowSelect(true);
  MlDBListView->SetHideSelection(false);
  MlDBListView->SetSortedBmpOnRight(true);
  const struct {
    const char* field;
    const char* title;
    int width;
    kw::controls::TAlignment alignment;
  } columns[] = {{"SenderAddress", "Address", 150, kw::controls::taLeftJustify},
                 {"Subject", "Subject", 180, kw::controls::taLeftJustify},
                 {"MailDate", "Date", 60, kw::controls::taCenter},
                 {"MailTime", "Time", 60, kw::controls::taCenter}};
  for (const auto& spec : columns) {
    TDBListColumn& column = MlDBListView->DBColumns().Add();
    column.SetDataField(QString::fromLatin1(spec.field));
    column.SetCaption(QString::fromLatin1(spec.title));
    column.SetWidth(spec.width);
    column.SetAlignment(spec.alignment);
  }
  MlDBListView->DBColumns()[2].SetSorted(kw::controls::lcsDown);
  // The widths are those of the old small font; a date and a time need their whole text.
  const QFontMetrics metrics(MlDBListView->font());
  TDBListColumn& date = MlDBListView->DBColumns()[2];
  TDBListColumn& time = MlDBListView->DBColumns()[3];
  date.SetWidth(std::max(date.Width(), metrics.horizontalAdvance(QStringLiteral("12/31/2024")) + 16));
  time.SetWidth(std::max(time.Width(), metrics.horizontalAdvance(QStringLiteral("12:59 pm")) + 16));
  auto* viewPanel = new QWidget(right);
  auto* viewLayout = new QVBoxLayout(viewPanel);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  MlRichEdit = Named<kw::words::TkwRichEdit>("MlRichEdit", viewPanel);
  MlRichEdit->SetReadOnly(true);
  MlRichEdit->SetPlainText(true);
  // Always there: one that came with the text would narrow the view and lay a long paragraph out again.
  MlRichEdit->SetScrollBars(kw::richedit::ssVertical);
  MlRichEdit->Margins().SetLeft(800);
  MlRichEdit->Margins().SetRight(800);
  MlRichEdit->Margins().SetTop(800);
  MlRichEdit->Margins().SetBottom(800);
  MlRichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  viewFill_ = new kw::mail::TViewFill(*MlRichEdit);
  MlRichEdit->installEventFilter(this);
  // A selection taken to the end of a long message still filling gets the rest once the button
  // is up, behind the window with Cancel: a window under a held button would leave the drag on.
  MlRichEdit->viewport()->installEventFilter(this);
  viewFill_->OnSelectedToEnd = [this](int end) {
    selectedTo_ = end;
    if (QApplication::mouseButtons() == Qt::NoButton) QTimer::singleShot(0, this, [this] { TakeRestForSelection(); });
  };
  read_ = std::make_unique<kw::mail::TMessageRead>();
  MlListView2 = Named<QListWidget>("MlListView2", viewPanel);
  MlListView2->setViewMode(QListView::IconMode);
  MlListView2->setFlow(QListView::LeftToRight);
  MlListView2->setIconSize(QSize(32, 32));
  MlListView2->setFixedHeight(60);
  MlListView2->setMouseTracking(true);
  MlListView2->setStyleSheet(QStringLiteral("color: blue"));
  MlListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MlListView2->hide();
  viewLayout->addWidget(MlRichEdit, 1);
  viewLayout->addWidget(MlListView2);
  right->setStretchFactor(0, 1);
  right->setStretchFactor(1, 1);
  split->setStretchFactor(1, 1);
  split->setSizes({150, 600});
  layout->addWidget(split, 1);

  MlStatusBar = Named<TkwStatusBar>("MlStatusBar", sheet);
  MlStatusBar->AddPanel(320);
  MlStatusBar->AddPanel(162);
  MlStatusBar->AddPanel(50);
  MlProgressBar = Named<QProgressBar>("MlProgressBar", MlStatusBar->Panels(1));
  MlProgressBar->setRange(0, 100);
  MlProgressBar->setValue(0);
  MlProgressBar->setTextVisible(false);
  MlProgressBar->setGeometry(2, 2, 158, 14);
  layout->addWidget(MlStatusBar);

  MlMenu = Named<QMenu>("MlMenu", MlRichEdit);
  MlMenu->addAction(QStringLiteral("Big View"), this, [this] { MlMiBigViewClick(); })->setObjectName("MlMiBigView");
  MlMenu->addAction(QStringLiteral("Copy"), this, [this] { MlMiCopyClick(); })->setObjectName("MlMiCopy");
  MlMenu->addAction(QStringLiteral("Close"), this, [this] { Close1Click(); })->setObjectName("Close1");
  MlMenu->addAction(QStringLiteral("Select All and Copy"), this, [this] { DataModuleFormSelectAllandCopy1Click(); })
      ->setObjectName("DataModuleFormSelectAllandCopy1");
  connect(MlMenu, &QMenu::aboutToShow, this, [this] { MlMenuPopup(); });
  connect(MlRichEdit, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { MlMenu->exec(MlRichEdit->mapToGlobal(at)); });

  connect(MlTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current) MlTreeViewChange();
  });
  MlDBListView->OnClick = [this](QObject*) { ShowCurrentMessage(); };
  MlDBListView->OnColumnClick = [this](QObject*, TDBListColumn& column) { MlDBListViewColumnClick(column); };
  MlDBListView->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    MlDBListViewMouseDown(button);
  };
  MlDBListView->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) { MlDBListViewKeyDown(key); };
  kw::controls::SetDropTarget(MlTreeView->viewport(),
                              {[this](QObject* source, QPoint pos, kw::controls::TDragState) {
                                 return MlTreeViewDragOver(source, pos);
                               },
                               [this](QObject* source, QPoint pos) { MlTreeViewDragDrop(source, pos); }});
  connect(MlListView2, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { MlListView2Click(MlListView2->row(item)); });
  connect(MlListView2, &QListWidget::itemEntered, this, [this] { MlListView2->viewport()->setCursor(Qt::PointingHandCursor); });
  connect(MlListView2, &QListWidget::viewportEntered, this, [this] { MlListView2->viewport()->unsetCursor(); });
}

QWidget* TEmailTab::BuildButtons(QWidget* parent) {
  auto* bar = new QWidget(parent);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto button = [&](QToolButton*& field, const char* name, const char* hint, const char* icon,
                    void (TEmailTab::*handler)()) {
    field = SpeedButton(bar, name, QString::fromLatin1(hint), icon);
    row->addWidget(field);
    if (handler) connect(field, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(MlBtnGetNewMail, "MlBtnGetNewMail", "Get new email", "mail-send-receive", &TEmailTab::MlBtnGetNewMailClick);
  button(MlBtnCancel, "MlBtnCancel", "Cancel getting email", "process-stop", &TEmailTab::MlBtnCancelClick);
  button(MlBtnPrint, "MlBtnPrint", "Print this email", "document-print", &TEmailTab::MlBtnPrintClick);
  button(MlBtnReply, "MlBtnReply", "Reply to this email", "mail-reply-sender", &TEmailTab::MlBtnReplyClick);
  button(MlBtnContBkAdd, "MlBtnContBkAdd", "Add the sender to the Contacts", "contact-new",
         &TEmailTab::MlBtnContBkAddClick);
  button(MlBtnNewFolder, "MlBtnNewFolder", "Make a new mail folder", "folder-new",
         &TEmailTab::MlBtnNewFolderClick);
  button(BtnEmptyTrash, "BtnEmptyTrash", "Empty the Trash", "user-trash", &TEmailTab::BtnEmptyTrashClick);
  button(BtnAddEmail, "BtnAddEmail", "Add email from Clipboard", "edit-paste", &TEmailTab::BtnAddEmailClick);
  button(BtnEmailDomain, "BtnEmailDomain", "List of Internet domain codes", "network-server",
         &TEmailTab::BtnEmailDomainClick);
  button(BtnDecrypt, "BtnDecrypt", "Decrypt this email with PGP", "dialog-password", &TEmailTab::BtnDecryptClick);
  button(BtnAddPgpKey, "BtnAddPgpKey", "Get this email's PGP key\r\nand add to public key ring", "document-save",
         &TEmailTab::BtnAddPgpKeyClick);
  MlBtnCancel->hide();
  EnableMessageButtons(false);
  BtnEmptyTrash->setEnabled(false);
  row->addSpacing(20);
  MlLblEmailsNum = Named<QLabel>("MlLblEmailsNum", bar);
  row->addWidget(MlLblEmailsNum);
  row->addStretch(1);
  return bar;
}

TDataModMail& TEmailTab::Data() const {
  TDataModMail* data = host_.DataModule ? host_.DataModule() : nullptr;
  if (!data) throw kw::Exception(QStringLiteral("The data module does not exist"));
  return *data;
}

void TEmailTab::FormShow() {
  TDataModMail& data = Data();
  data.OnStatus = [this](const QString& text) { Status(text); };
  data.OnProgress = [this](int percent) { MlProgressBar->setValue(percent); };
  data.OnMailAdopted = [tab = QPointer<TEmailTab>(this)] {
    if (tab) tab->MlTreeViewChange();
  };
  // The mail list shows times as "hh:mm am/pm".
  data.EmailTbl.FieldByName(QStringLiteral("MailTime")).SetDisplayFormat(QStringLiteral("hh:mm ap"));
  MlDBListView->SetDataSource(host_.EmailSource ? host_.EmailSource() : nullptr);
  MlTreeView->setUpdatesEnabled(false);
  MlTreeView->clear();
  int inbox = 0;
  kw::db::TTable& folders = data.ECatTbl;
  folders.First();
  for (; !folders.Eof(); folders.Next()) {
    const QString name = folders.FieldByName(QStringLiteral("CategoryName")).AsString();
    if (name == QLatin1String("InBox")) inbox = MlTreeView->topLevelItemCount();
    AddFolderNode(name);
  }
  MlTreeView->setUpdatesEnabled(true);
  data.EmailTbl.SetFiltered(true);
  if (MlTreeView->topLevelItemCount() > inbox) MlTreeView->setCurrentItem(MlTreeView->topLevelItem(inbox));
  ShowFolderCount();
}

void TEmailTab::AddFolderNode(const QString& name) {
  auto* node = new QTreeWidgetItem(MlTreeView, {name});
  node->setIcon(0, FolderIcon(name, *MlTreeView->style()));
}

QString TEmailTab::SelectedFolder() const {
  const QTreeWidgetItem* node = MlTreeView->currentItem();
  return node ? node->text(0) : QString();
}

void TEmailTab::Status(const QString& text) { MlStatusBar->Panels(0)->setText(text); }

void TEmailTab::ClearMessageView() {
  read_->Stop();
  shownStamp_.reset();
  viewFill_->Stop();
  MlRichEdit->Clear();
  MlListView2->clear();
  MlListView2->hide();
}

void TEmailTab::ShowFolderCount() { MlLblEmailsNum->setText(QString::number(Data().EmailTbl.RecordCount())); }

void TEmailTab::EnableMessageButtons(bool enabled) {
  MlBtnPrint->setEnabled(enabled);
  MlBtnReply->setEnabled(enabled);
  MlBtnContBkAdd->setEnabled(enabled && host_.AddContact);
  BtnDecrypt->setEnabled(enabled);
  BtnAddPgpKey->setEnabled(enabled);
}

void TEmailTab::MlTreeViewChange() {
  ClearMessageView();
  kw::db::TTable& email = Data().EmailTbl;
  email.SetFilter(QStringLiteral("MailCategory = '%1'").arg(SelectedFolder()));
  email.Refresh();
  ShowFolderCount();
  BtnEmptyTrash->setEnabled(SelectedFolder() == QLatin1String("Trash") && !email.IsEmpty());
  EnableMessageButtons(!email.IsEmpty());
  if (!email.IsEmpty()) ShowCurrentMessage();
}

void TEmailTab::ShowCurrentMessage() {
  // Reading a large message lets events in: no click may change the row it shows meanwhile. Laying
  // out the view's first piece lets none in: input given then meets the hold, never the windows
  // after it.
  const kw::ui::TInputHold hold;
  MlDBListViewClick();
  // The rest of the view comes from the event loop after the hold, not within its drain.
  viewFill_->Stop();
  kw::ui::TInputHold::Drain();
  viewFill_->Resume();
}

namespace {

// The largest message file read while the window waits: read, decoded and made into the view's
// text in a few tens of milliseconds in any shape. A larger one is read on a thread of its own.
constexpr qint64 kMostReadAtOnce = 512 * 1024;

}  // namespace

void TEmailTab::MlDBListViewClick() {
  TDataModMail& data = Data();
  kw::db::TTable& email = data.EmailTbl;
  if (email.IsEmpty()) return;
  const QString path = kw::mail::MessageFileName(email.FieldByName(QStringLiteral("RecordNum")).AsInteger());
  if (!QFileInfo::exists(path)) {
    ClearMessageView();
    MlRichEdit->SetText(QStringLiteral("Can not find mail file \r\n") + path);
    return;
  }
  // Until it is read, the view and the buttons that act on the shown message wait: a file that
  // cannot be read leaves neither the last message nor buttons acting on it.
  ClearMessageView();
  EnableMessageButtons(false);
  // Taken before the read: a file changed during it is not the one shown.
  const std::optional<kw::files::TFileStamp> stamp = kw::files::FileStamp(path);
  if (QFileInfo(path).size() > kMostReadAtOnce) {
    read_->Start(path, SettingOn(27), [this, path, stamp](kw::mail::TReadMessage& read) {
      if (read.error) std::rethrow_exception(read.error);
      // The shared message only while no fetch or send window fills it: they may have begun meanwhile.
      TDataModMail& data = Data();
      if (data.MlmsMsg.Tag == 0 && !QApplication::activeModalWidget()) data.MlmsMsg.Assign(read.message);
      ShowMessage(read.message, read.viewText);
      shownPath_ = path;
      shownStamp_ = stamp;
    });
    return;
  }
  data.MlmsMsg.LoadFromFile(path);
  ShowMessage(data.MlmsMsg, kw::mail::MessageViewText(data.MlmsMsg, SettingOn(27)));
  shownPath_ = path;
  shownStamp_ = stamp;
}

const kw::mail::TmsMessage* TEmailTab::CurrentMessage(const QString& path, const QString& title, kw::mail::TmsMessage& read) {
  const std::optional<kw::files::TFileStamp> stamp = kw::files::FileStamp(path);
  if (stamp && shownStamp_ && path == shownPath_ && *stamp == *shownStamp_) return &shown_;
  // What is no ordinary file is refused by the read at once.
  if (!stamp || stamp->size <= kMostReadAtOnce) {
    read.LoadFromFile(path);
    return &read;
  }
  return kw::mail::ReadWithProgress(MlTreeView->window(), path, title, read) ? &read : nullptr;
}

bool TEmailTab::MessageReading() const { return read_->Reading(); }

void TEmailTab::ShowMessage(const kw::mail::TmsMessage& message, const QString& viewText) {
  shown_.Assign(message);
  MlRichEdit->Clear();
  EnableMessageButtons(true);
  MlListView2->clear();
  // A selection starts this by itself: the view fills from the event loop and holds nothing.
  viewFill_->Start(viewText);
  const int count = shown_.Attachments().Count();
  if (count == 0) {
    MlListView2->hide();
    return;
  }
  const QStyle& style = *MlListView2->style();
  const QIcon images[] = {style.standardIcon(QStyle::SP_FileIcon), style.standardIcon(QStyle::SP_FileDialogContentsView),
                          style.standardIcon(QStyle::SP_DriveFDIcon)};
  // The names go in as one insertion: one by one, the icon view lays itself out anew for each.
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names.append(kw::mail::BytesToPath(shown_.Attachments().Items(i).FileName()));
  MlListView2->addItems(names);
  for (int i = 0; i < count; ++i) MlListView2->item(i)->setIcon(images[AttachmentImage(names[i])]);
  MlListView2->show();
}

void TEmailTab::MlDBListViewColumnClick(TDBListColumn& column) {
  if (column.Index() > 2) return;
  Data().EmailTbl.SetIndexFieldNames(column.DataField());
}

void TEmailTab::MlDBListViewMouseDown(Qt::MouseButton button) {
  if (button == Qt::LeftButton) MlDBListView->BeginDrag(false);
}

bool TEmailTab::MlTreeViewDragOver(QObject* source, QPoint pos) {
  return dynamic_cast<TDBListView*>(source) && MlTreeView->itemAt(pos);
}

void TEmailTab::AfterMove() {
  ShowFolderCount();
  ClearMessageView();
  MlTreeView->viewport()->update();
  EnableMessageButtons(!Data().EmailTbl.IsEmpty());
  BtnEmptyTrash->setEnabled(SelectedFolder() == QLatin1String("Trash") && !Data().EmailTbl.IsEmpty());
  ShowCurrentMessage();
}

void TEmailTab::MlTreeViewDragDrop(QObject* source, QPoint pos) {
  const QTreeWidgetItem* node = MlTreeView->itemAt(pos);
  if (!node || !dynamic_cast<TDBListView*>(source) || Data().EmailTbl.IsEmpty()) return;
  kw::mail::MoveMessage(Data().EmailTbl, node->text(0));
  AfterMove();
}

void TEmailTab::MlDBListViewKeyDown(int& key) {
  if (key != Qt::Key_Delete) return;
  kw::db::TTable& email = Data().EmailTbl;
  if (SelectedFolder() == QLatin1String("Trash") || email.IsEmpty()) return;
  kw::mail::MoveMessage(email, QStringLiteral("Trash"));
  AfterMove();
}

void TEmailTab::MlTreeViewKeyDown(int key) {
  if (key != Qt::Key_Delete || !MlTreeView->currentItem()) return;
  const QString name = SelectedFolder();
  if (kw::mail::IsFixedFolder(name)) {
    kw::ui::MessageDlg(QStringLiteral("The folder ") + name + QStringLiteral(" is required by Da Doze.\r\n  Can not delete ..."),
                       kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    return;
  }
  if (!Data().EmailTbl.IsEmpty()) {
    kw::ui::MessageDlg(name + QStringLiteral("\r\nis not empty!"), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    return;
  }
  kw::mail::DeleteFolder(name);
  Data().ECatTbl.Refresh();
  delete MlTreeView->currentItem();
}

bool TEmailTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MlTreeView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete) {
      MlTreeViewKeyDown(key);
      return true;
    }
  }
  if (selectedTo_ >= 0 && event->type() == QEvent::MouseButtonRelease && watched == MlRichEdit->viewport())
    QTimer::singleShot(0, this, [this] { TakeRestForSelection(); });
  if (watched == MlRichEdit && event->type() == QEvent::KeyPress) {
    // Select All by key in a view still filling a long message takes the rest in behind the window
    // with Cancel, as the menu's Select All and Copy does, not all at once when the selection
    // reaches the end. A shorter one, for which no window would show, still goes in at once: a
    // Ctrl+C typed after it then copies the whole message instead of meeting a hold unseen.
    if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll) && viewFill_->Filling() && viewFill_->Long() &&
        !FinishView())
      return true;
  }
  return TFeatureTab::eventFilter(watched, event);
}

void TEmailTab::MlBtnNewFolderClick() {
  QString name;
  if (!PasswordInputQuery(QStringLiteral("Mail Category"), QStringLiteral("Enter new mail category"), name, QChar()) ||
      name.isEmpty())
    return;
  kw::db::TTable& folders = Data().ECatTbl;
  if (kw::mail::FolderExists(folders, name)) {
    kw::ui::ShowMessage(QStringLiteral("Category \"") + name + QStringLiteral("\" already exists!"));
    return;
  }
  if (const QString problem = kw::mail::FolderNameProblem(name); !problem.isEmpty()) {
    kw::ui::ShowMessage(problem);
    return;
  }
  folders.Append();
  folders.FieldByName(QStringLiteral("CategoryName")).SetAsString(name);
  folders.Post();
  AddFolderNode(name);
}

void TEmailTab::BtnEmptyTrashClick() {
  if (kw::ui::MessageDlg(QStringLiteral("Are you SURE you want to delete email\r\n   in the Trash folder?"),
                         kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbOKCancel) != kw::ui::mrOk)
    return;
  ClearMessageView();
  // The deletion lets events in for its status: no click may redirect it or start other work.
  const kw::ui::TInputHold hold;
  auto restore = [this] {
    Status(QString());
    BtnEmptyTrash->setEnabled(false);
    MlLblEmailsNum->setText(QStringLiteral("0"));
    Data().EmailTbl.Refresh();
    ShowFolderCount();
    EnableMessageButtons(false);
  };
  try {
    kw::mail::EmptyTrash([this](const QString& sender) {
      Status(QStringLiteral("Deleting email from:  ") + sender);
      kw::core::ProcessMessages();
    });
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TEmailTab::MlListView2Click(int index) {
  if (index < 0 || index >= shown_.Attachments().Count()) return;
  const QString name = shown_.AttachmentSaveName(index);
  kw::ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Save EMail Attachment");
  dialog.FileName = name;
  // The attachment keeps its own name in the folder chosen.
  const auto savedAs = [name](const QString& chosen) { return QFileInfo(chosen).absoluteDir().filePath(name); };
  dialog.SavedAs = savedAs;
  if (!kw::ui::Dialogs().SaveFile(dialog)) return;
  const QString folder = QFileInfo(dialog.FileName).absolutePath();
  // The dialog asked about the name chosen, so ask again when the attachment's own is taken.
  const QString target = savedAs(dialog.FileName);
  if (kw::files::NameTaken(target) && QFileInfo(dialog.FileName).absoluteFilePath() != QFileInfo(target).absoluteFilePath() &&
      kw::ui::MessageDlg(QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(target),
                         kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) != kw::ui::mrYes)
    return;
  if (!kw::ui::ReadOnlyReplaceAgreed(target)) return;
  shown_.SaveAttachment(index, folder);
}

// The row keeps the address cut to its field's size; the message file holds it whole.
std::optional<QString> TEmailTab::CurrentSenderAddress() {
  kw::db::TTable& email = Data().EmailTbl;
  const QString fileName = kw::mail::MessageFileName(email.FieldByName(QStringLiteral("RecordNum")).AsInteger());
  kw::mail::TmsMessage read;
  const kw::mail::TmsMessage* message = &read;
  if (QFileInfo::exists(fileName) && !(message = CurrentMessage(fileName, QStringLiteral("Add to contacts"), read)))
    return std::nullopt;
  const QString address = kw::mail::SenderMailbox(*message);
  return address.isEmpty() ? kw::mail::MailboxText(email.FieldByName(QStringLiteral("SenderAddress")).AsString()) : address;
}

void TEmailTab::MlBtnContBkAddClick() {
  kw::db::TTable& email = Data().EmailTbl;
  if (email.IsEmpty() || !host_.AddContact) return;
  std::optional<QString> address;
  {
    // Reading a large message lets events in: no click may move the row it reads meanwhile.
    const kw::ui::TInputHold hold;
    address = CurrentSenderAddress();
    kw::ui::TInputHold::Drain();
  }
  if (address) host_.AddContact(*address);
}

void TEmailTab::MlBtnReplyClick() {
  kw::db::TTable& email = Data().EmailTbl;
  if (email.IsEmpty() || !host_.NewDocument) return;
  // Reading and quoting the message let events in: the reply stays the one to the row picked.
  const kw::ui::TInputHold hold;
  StartReply();
  // Quoting a long message lets no events in: input given then meets the hold, never the windows
  // after it.
  kw::ui::TInputHold::Drain();
}

void TEmailTab::StartReply() {
  kw::db::TTable& email = Data().EmailTbl;
  const QString fileName = kw::mail::MessageFileName(email.FieldByName(QStringLiteral("RecordNum")).AsInteger());
  const bool stored = QFileInfo::exists(fileName);
  kw::mail::TmsMessage read;
  const kw::mail::TmsMessage* quoted = &read;
  if (stored && !(quoted = CurrentMessage(fileName, QStringLiteral("Reply"), read))) return;
  // The row holds the subject cut to its field's size; the message holds it whole.
  QString subject = stored ? kw::mail::FieldText(quoted->Headers(), "Subject") : QString();
  if (subject.isEmpty()) subject = email.FieldByName(QStringLiteral("Subject")).AsString();
  const QString replyTo = stored ? kw::mail::ReplyAddressText(*quoted) : QString();
  // A cancelled quote leaves things as before the click.
  const QString lastAddress = ReplyToAddress();
  const QString lastSubject = ReplySubject();
  ReplyToAddress() = replyTo.isEmpty() ? kw::mail::MailboxText(email.FieldByName(QStringLiteral("SenderAddress")).AsString()) : replyTo;
  ReplySubject() = QStringLiteral("Re:  ") + subject;
  kw::words::TkwRichEdit* editor = host_.NewDocument();
  if (!editor) return;
  const QFont lastFont = editor->Font();
  QFont font = lastFont;
  font.setPointSize(10);
  editor->SetFont(font);
  if (!SettingOn(28)) return;
  if (!stored) read.LoadFromFile(fileName);  // says which file is missing
  // One edit, put in pieces behind a window that takes Cancel, as a long open is.
  const QString quote = kw::mail::QuotedReplyText(*quoted, ReplyToAddress());
  const kw::words::TPiecesWindow window{QStringLiteral("ReplyProgress"), QStringLiteral("Reply"), QStringLiteral("Quoting")};
  try {
    kw::words::LoadInPieces(editor->window(), window,
                            [&](const kw::richedit::TLoadProgress& between) { return editor->InsertTextInPieces(quote, between); });
  } catch (const kw::EAbort&) {
    editor->SetFont(lastFont);
    ReplyToAddress() = lastAddress;
    ReplySubject() = lastSubject;
    if (host_.DropNewDocument) host_.DropNewDocument();
    return;
  }
  editor->setFocus();
}

bool TEmailTab::FinishView() {
  if (!viewFill_->Filling()) return true;
  const kw::words::TPiecesWindow window{QStringLiteral("ViewProgress"), QStringLiteral("Email"), QStringLiteral("Showing the message")};
  try {
    kw::words::LoadInPieces(MlRichEdit->window(), window, [this](const kw::richedit::TLoadProgress& between) {
      viewFill_->Finish(between);
      return kw::richedit::lcWhole;
    });
  } catch (const kw::EAbort&) {
    return false;
  }
  return true;
}

void TEmailTab::TakeRestForSelection() {
  const int selectedTo = std::exchange(selectedTo_, -1);
  QTextCursor picked = MlRichEdit->textCursor();
  // The selection moved away from the end meanwhile (another row shown, a drag back up).
  if (selectedTo < 0 || !picked.hasSelection() || picked.selectionEnd() < selectedTo) return;
  if (!FinishView()) return;  // Cancel: the selection keeps what it holds and the fill goes on
  picked.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  MlRichEdit->setTextCursor(picked);
}

void TEmailTab::MlBtnPrintClick() {
  if (!FinishView()) return;  // the whole message
  kw::words::PrintWithProgress(*MlRichEdit, QStringLiteral("Email"));
}

void TEmailTab::MlMenuPopup() {
  const bool mainWindow = QApplication::activeWindow() == MlRichEdit->window() || !QApplication::activeModalWidget();
  const QList<QAction*> actions = MlMenu->actions();
  actions[0]->setVisible(mainWindow);
  actions[1]->setVisible(mainWindow);
  actions[1]->setEnabled(MlRichEdit->SelLength() > 0);
  actions[2]->setVisible(!mainWindow);
  actions[3]->setVisible(mainWindow);
  // A large message still being read has nothing to show or copy yet: an empty big view or
  // clipboard would pass for it.
  actions[0]->setEnabled(!MessageReading());
  actions[3]->setEnabled(!MessageReading());
}

void TEmailTab::MlMiBigViewClick() {
  // The whole message, however far the view has come.
  TMlBigViewForm form(viewFill_->Filling() ? viewFill_->Text() : MlRichEdit->Text(), MlMenu, MlRichEdit->window());
  kw::ui::ShowModal(form);
}

void TEmailTab::MlMiCopyClick() { MlRichEdit->copy(); }

void TEmailTab::Close1Click() {
  if (QWidget* active = QApplication::activeModalWidget()) active->close();
}

void TEmailTab::DataModuleFormSelectAllandCopy1Click() {
  if (!FinishView()) return;
  MlRichEdit->SelectAll();
  MlRichEdit->copy();
}

// ---- fetching

void TEmailTab::SetBusy(bool busy) {
  MlTreeView->setEnabled(!busy);
  MlDBListView->setEnabled(!busy);
  MlBtnGetNewMail->setEnabled(!busy);
  if (busy) MlDBListView->setCursor(Qt::WaitCursor);
  else MlDBListView->unsetCursor();
  MlBtnCancel->setVisible(busy);
}

void TEmailTab::FinishFetch() {
  TDataModMail& data = Data();
  fetching_ = false;
  SetBusy(false);
  data.MlmsMsg.Tag = 0;
  Status(QString());
  MlProgressBar->setValue(0);
  // The unscrambled password lives only for the fetch.
  Wipe(data.MlmsPOP.Password);
  Wipe(data.MlRmtPOP.Password);
}

bool TEmailTab::PasswordFor(TDataModMail& data, QByteArray& password) {
  const QString stored = data.MlAcctTbl.FieldByName(QStringLiteral("PopPassword")).AsString();
  if (!stored.isEmpty()) {
    password = kw::mail::UnscrambledPassword(stored);
    return true;
  }
  QString typed;
  if (!PasswordInputQuery(QString(), QStringLiteral("Enter mail password:"), typed, QLatin1Char('*')) || typed.isEmpty())
    return false;
  password = kw::mail::PasswordBytes(typed);
  return true;
}

void TEmailTab::MlBtnGetNewMailClick() {
  // One run at a time: a cancelled one may still be unwinding.
  if (fetching_) return;
  TDataModMail& data = Data();
  kw::db::TTable& accounts = data.MlAcctTbl;
  if (accounts.IsEmpty()) {
    kw::ui::ShowMessage(QStringLiteral("There are no mail accounts\r\n entered in Setup ..."));
    return;
  }
  {
    TSelectPopServerForm picker(data.MlAcctSrc, MlTreeView->window());
    if (kw::ui::ShowModal(picker) != kw::ui::mrOk) return;
  }
  if (accounts.FieldByName(QStringLiteral("DialUp")).AsBoolean() && !data.DialUpActive()) {
    kw::ui::ShowMessage(QStringLiteral("No dial up connection to Internet is active"));
    return;
  }
  kw::mail::TMailFetch fetch(data);
  fetch.LeaveOnServer = SettingOn(26);
  fetch.SpamSubjects = SettingLines(50, 50);
  fetch.SpamAddresses = SettingLines(100, 50);
  fetch.Pause = [this] {
    // The window stays live while the announcement shows, without spinning the processor; Cancel
    // ends the pause.
    QEventLoop pause;
    bool over = false;
    QTimer::singleShot(SpamPauseMs, &pause, [&] {
      over = true;
      pause.quit();
    });
    spamPause_ = &pause;
    kw::core::RunLoopUntil(pause, [&] { return over || cancelAsked_; });
    spamPause_ = nullptr;
  };
  fetch.Canceled = [this] { return cancelAsked_; };
  bool sendOutBox = false;
  {
    kw::db::TTable outBox;
    kw::mail::OpenFolderTable(outBox, QStringLiteral("OutBox"));
    sendOutBox = !outBox.IsEmpty() &&
                 kw::ui::MessageDlg(QStringLiteral("Send email in OutBox?"), kw::ui::TMsgDlgType::mtConfirmation,
                                    kw::ui::mbYes | kw::ui::mbNo) == kw::ui::mrYes;
  }
  SetBusy(true);
  fetching_ = true;
  exitAsked_ = false;
  cancelAsked_ = false;
  // Only Cancel takes input while the fetch waits on its server; Exit cancels it and closes after.
  const kw::ui::TInputHold hold({MlBtnCancel}, [this] {
    exitAsked_ = true;
    MlBtnCancelClick();
  });
  const QString server = accounts.FieldByName(QStringLiteral("PopServer")).AsString();
  const QByteArray user = accounts.FieldByName(QStringLiteral("PopUserName")).AsString().toUtf8();
  const QString smtpServer = accounts.FieldByName(QStringLiteral("SmtpServer")).AsString();
  QByteArray password;
  if (!PasswordFor(data, password) || exitAsked_) {
    Wipe(password);
    FinishFetch();
    return;
  }
  data.MlmsPOP.Server = data.MlRmtPOP.Server = server;
  data.MlmsPOP.UserName = data.MlRmtPOP.UserName = user;
  data.MlmsPOP.Password = data.MlRmtPOP.Password = password;
  Wipe(password);
  try {
    data.MlmsMsg.Tag = 1;
    // The fetch gets the mail the check would count; a server may lock a mailbox against a
    // second session, so the check ends here.
    data.MailCheck.Cancel();
    fetch.Fetch();
    Wipe(data.MlmsPOP.Password);
    Wipe(data.MlRmtPOP.Password);
    if (!data.MlmsPOP.Skipped.isEmpty())
      kw::ui::MessageDlg(data.MlmsPOP.Skipped.join(QStringLiteral("\r\n")), kw::ui::TMsgDlgType::mtWarning, kw::ui::mbOK);
    kw::ui::MessageDlg(QStringLiteral("There are no (more) messages waiting"), kw::ui::TMsgDlgType::mtInformation,
                       kw::ui::mbOK);
    if (sendOutBox && !exitAsked_) {
      fetch.SendOutBox(smtpServer);
      kw::ui::ShowMessage(QStringLiteral("  E-Mail from OutBox has been sent!  "));
    }
  } catch (const std::exception& error) {
    FinishFetch();
    // The program is ending: the cancel Exit asked for is no failure to show.
    if (exitAsked_) return;
    MlTreeViewChange();
    Status(QString::fromUtf8(error.what()));  // beside the error box, until the next action
    kw::ui::TInputHold::Drain();
    throw;
  }
  FinishFetch();
  MlTreeViewChange();
  // The Get button is live again, but input given during the last view is judged by the hold.
  kw::ui::TInputHold::Drain();
}

void TEmailTab::BtnEmailDomainClick() { ShowDomainsForm(MlTreeView->window()); }

void TEmailTab::BtnAddEmailClick() {
  TAddEmailForm form(Data(), MlTreeView->window());
  if (kw::ui::ShowModal(form) == kw::ui::mrOk) MlTreeViewChange();
}

// PGP runs let events in while they wait: no click may change the message the result is for. Both
// read their block from the view, so it holds the whole message first.
void TEmailTab::BtnDecryptClick() {
  const kw::ui::TInputHold hold;
  if (!FinishView()) return;
  kw::mail::DecryptMessageView(*MlRichEdit);
}

void TEmailTab::BtnAddPgpKeyClick() {
  const kw::ui::TInputHold hold;
  if (!FinishView()) return;
  kw::mail::AddKeyFromMessageView(*MlRichEdit);
}

void TEmailTab::MlBtnCancelClick() {
  TDataModMail& data = Data();
  // The OutBox sending too: its message stays in OutBox unless the server took it whole. While the
  // fetch runs, a client may be between two waits (a message being stored): it is canceled, so
  // its next step ends the fetch as canceled, not as a connection lost.
  for (kw::mail::TmsMailBase* client : std::initializer_list<kw::mail::TmsMailBase*>{&data.MlmsPOP, &data.MlRmtPOP, &data.MlSMTP}) {
    if (fetching_ && client->Connected())
      client->Cancel();
    else
      client->Disconnect();
  }
  if (fetching_) {
    cancelAsked_ = true;
    if (spamPause_) spamPause_->quit();
  }
  // A running fetch ends itself when its wait returns; the tab is freed then, not before.
  if (!fetching_) FinishFetch();
}

void TEmailTab::FormClose() {
  Data().MailCheck.Cancel();
  if (fetching_) MlBtnCancelClick();
}
