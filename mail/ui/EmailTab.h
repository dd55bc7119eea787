#pragma once
// The Email tab of the main window: the folder tree, the mail list over the data module's email
// table (always filtered to the folder selected), the message view with its attachments, and the
// actions on them: moving by dragging rows onto a folder, Delete to Trash, Empty Trash, new and
// deleted folders, sorting, saving attachments, reply, printing, the large view; and fetching mail
// with the spam rules, then sending the OutBox.

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "controls/FeatureTab.h"
#include "mail/msMsg.h"
#include "mail/ui/MessageRead.h"
#include "platform/files/OrdinaryFile.h"

class QEventLoop;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataModMail;
class TkwStatusBar;
namespace kw::controls {
class TDBListView;
class TDBListColumn;
}  // namespace kw::controls
namespace kw::db {
class TDataSource;
}
namespace kw::words {
class TkwRichEdit;
}
namespace kw::mail {
class TViewFill;
}

class TEmailTab : public TFeatureTab {
  Q_OBJECT
 public:
  // What the tab needs of the main window and the data module, reached when used.
  struct THost {
    std::function<TDataModMail*()> DataModule;
    std::function<kw::db::TDataSource*()> EmailSource;
    // Switches to the Words tab, starts a new document and returns its editor.
    std::function<kw::words::TkwRichEdit*()> NewDocument;
    // Takes back what NewDocument did (a cancelled reply): a tab it made goes and the Email tab shows.
    std::function<void()> DropNewDocument;
    // Opens the contact dialog on a new contact with this e-mail address.
    std::function<void(const QString& address)> AddContact;
  };
  TEmailTab(TTabSheet* sheet, THost host, QObject* owner);

  void FormShow() override;
  // Exit: a fetch or a timed mail check still waiting on a server ends now.
  void FormClose() override;

  // Handlers.
  void MlTreeViewChange();
  void MlDBListViewClick();
  // A large message selected is still being read: the view and its buttons wait for it.
  bool MessageReading() const;
  // Puts the rest of the message shown into the view, for what acts on its whole text; a long rest
  // goes in behind a window whose Cancel gives false.
  bool FinishView();
  // Puts the rest in for a selection taken to the end of a long message still filling, and takes
  // the selection on to the message's end.
  void TakeRestForSelection();
  void MlDBListViewColumnClick(kw::controls::TDBListColumn& column);
  void MlDBListViewMouseDown(Qt::MouseButton button);
  bool MlTreeViewDragOver(QObject* source, QPoint pos);
  void MlTreeViewDragDrop(QObject* source, QPoint pos);
  void MlDBListViewKeyDown(int& key);
  void MlTreeViewKeyDown(int key);
  void MlBtnNewFolderClick();
  void BtnEmptyTrashClick();
  void MlListView2Click(int index);
  void MlBtnReplyClick();
  void MlBtnContBkAddClick();
  void MlBtnPrintClick();
  void MlBtnGetNewMailClick();
  void BtnAddEmailClick();
  void BtnEmailDomainClick();
  void BtnDecryptClick();
  void BtnAddPgpKeyClick();
  void MlBtnCancelClick();
  void MlMenuPopup();
  void MlMiBigViewClick();
  void MlMiCopyClick();
  void Close1Click();
  void DataModuleFormSelectAllandCopy1Click();

  // The folder shown.
  QString SelectedFolder() const;

  QTreeWidget* MlTreeView;
  kw::controls::TDBListView* MlDBListView;
  kw::words::TkwRichEdit* MlRichEdit;
  QListWidget* MlListView2;
  QLabel* MlLblEmailsNum;
  QToolButton *MlBtnGetNewMail, *MlBtnCancel, *MlBtnPrint, *MlBtnReply, *MlBtnContBkAdd, *BtnDecrypt, *BtnAddPgpKey,
      *MlBtnNewFolder, *BtnEmptyTrash, *BtnAddEmail, *BtnEmailDomain;
  TkwStatusBar* MlStatusBar;
  QProgressBar* MlProgressBar;
  QMenu* MlMenu;
  // The pause after each spam notice, in milliseconds.
  int SpamPauseMs = 500;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildButtons(QWidget* parent);
  void AddFolderNode(const QString& name);
  void ClearMessageView();
  void ShowFolderCount();
  void EnableMessageButtons(bool enabled);
  void AfterMove();
  // MlDBListViewClick with the tab's input held while the message is read.
  void ShowCurrentMessage();
  // Shows `message`, read from the current row's file, with its view text.
  void ShowMessage(const kw::mail::TmsMessage& message, const QString& viewText);
  void SetBusy(bool busy);
  void FinishFetch();
  void Status(const QString& text);
  bool PasswordFor(TDataModMail& data, QByteArray& password);
  TDataModMail& Data() const;
  // The whole sender address of the current row's message; none when its read was cancelled.
  std::optional<QString> CurrentSenderAddress();
  // The message of the current row's file `path`: the view's while it shows that very file as it is
  // now, else read into `read`, a large one on a thread behind a window titled `title` that takes
  // Cancel. Null when cancelled.
  const kw::mail::TmsMessage* CurrentMessage(const QString& path, const QString& title, kw::mail::TmsMessage& read);
  // Makes the reply to the message of the current row in a new document.
  void StartReply();

  THost host_;
  bool fetching_ = false;  // from Get until the fetch and its OutBox sending have ended
  bool exitAsked_ = false;  // the window was asked to close while the fetch ran
  bool cancelAsked_ = false;  // Cancel was pressed while the fetch ran
  QEventLoop* spamPause_ = nullptr;  // the pause after a spam notice, while it lasts
  kw::mail::TmsMessage shown_;  // the message of the view, whose attachments the list shows
  QString shownPath_;  // the file shown_ was read from
  std::optional<kw::files::TFileStamp> shownStamp_;  // that file's, taken before the read; none when nothing is shown
  kw::mail::TViewFill* viewFill_ = nullptr;  // fills MlRichEdit with the message's view text
  int selectedTo_ = -1;  // where a selection taken to the end of a long fill ended, until its rest is in
  std::unique_ptr<kw::mail::TMessageRead> read_;  // reads a large message off this thread
};
