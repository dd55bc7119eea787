// The Email tab headless: folders, moving mail by dragging and by Delete, Empty Trash, the message
// view and reply; sqlite3 and the Mail folder show what was stored.

#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStringEncoder>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

#include "controls/adblist.h"
#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/print/Printer.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "platform/richedit/RichEdit.h"
#include "platform/text/Charsets.h"
#include "words/kwRich.h"

namespace kw::mail::test {
namespace {

using ui::mrOk;

QByteArray Message(const QByteArray& from, const QByteArray& subject, const QByteArray& body) {
  return "From: " + from + "\r\nTo: me@home.test\r\nSubject: " + subject +
         "\r\nDate: Wed, 01 May 2024 08:00:00 +0000\r\n\r\n" + body + "\r\n";
}

class EmailTabTest : public MailTabFixture {
 protected:
  QString Categories() const { return Sql(QStringLiteral("SELECT CategoryName FROM mailcats ORDER BY rowid")).replace('\n', ','); }
  QString FolderOf(const QString& subject) const {
    return Sql(QStringLiteral("SELECT MailCategory FROM email WHERE Subject = '%1'").arg(subject));
  }
};

TEST_F(EmailTabTest, StartsOnTheInBoxWithTheFixedFolders) {
  ASSERT_EQ(tab_->MlTreeView->topLevelItemCount(), 4);
  EXPECT_EQ(tab_->SelectedFolder(), QStringLiteral("InBox"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("0"));
  EXPECT_FALSE(tab_->MlBtnReply->isEnabled());
  EXPECT_FALSE(tab_->BtnEmptyTrash->isEnabled());
}

// Every button that acts on the shown message is enabled only while a message is shown.
TEST_F(EmailTabTest, MessageButtonsNeedAMessage) {
  const auto enabled = [this] {
    QList<bool> states;
    for (QToolButton* b : {tab_->MlBtnPrint, tab_->MlBtnReply, tab_->BtnDecrypt, tab_->BtnAddPgpKey})
      states.append(b->isEnabled());
    return states;
  };
  const QList<bool> none{false, false, false, false}, all{true, true, true, true};
  EXPECT_EQ(enabled(), none);
  AddMessage(QStringLiteral("InBox"), QStringLiteral("x@y.test"), QStringLiteral("one"), Message("x@y.test", "one", "b"));
  SelectFolder(QStringLiteral("InBox"));
  EXPECT_EQ(enabled(), all);
  QTest::keyClick(tab_->MlDBListView->View(), Qt::Key_Delete);
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("0"));
  EXPECT_EQ(enabled(), none);
  SelectFolder(QStringLiteral("Trash"));
  EXPECT_EQ(enabled(), all);
  SelectFolder(QStringLiteral("Sent"));
  EXPECT_EQ(enabled(), none);
}

TEST_F(EmailTabTest, NewFoldersAreCheckedAndOnlyEmptyUserFoldersGo) {
  AnswerTyped(QStringLiteral("Projects"));
  tab_->MlBtnNewFolderClick();
  EXPECT_EQ(Categories(), QStringLiteral("InBox,OutBox,Sent,Trash,Projects"));
  ASSERT_EQ(tab_->MlTreeView->topLevelItemCount(), 5);

  AnswerTyped(QStringLiteral("inbox"));
  tab_->MlBtnNewFolderClick();
  AnswerTyped(QStringLiteral("A name much too long"));
  tab_->MlBtnNewFolderClick();
  AnswerTyped(QStringLiteral(""));
  tab_->MlBtnNewFolderClick();
  EXPECT_EQ(dialogs_.Messages(), (QStringList{QStringLiteral("Category \"inbox\" already exists!"),
                                              QStringLiteral("A folder name has at most 12 characters")}));
  EXPECT_EQ(Categories(), QStringLiteral("InBox,OutBox,Sent,Trash,Projects"));

  AddMessage(QStringLiteral("Projects"), QStringLiteral("a@b.test"), QStringLiteral("plan"), Message("a@b.test", "plan", "x"));
  dialogs_.AnswerMessage(mrOk);
  dialogs_.AnswerMessage(mrOk);
  SelectFolder(QStringLiteral("Trash"));
  QTest::keyClick(tab_->MlTreeView, Qt::Key_Delete);
  SelectFolder(QStringLiteral("Projects"));
  QTest::keyClick(tab_->MlTreeView, Qt::Key_Delete);
  EXPECT_EQ(dialogs_.Messages().mid(2),
            (QStringList{QStringLiteral("The folder Trash is required by Da Doze.\r\n  Can not delete ..."),
                         QStringLiteral("Projects\r\nis not empty!")}));
  int key = Qt::Key_Delete;
  tab_->MlDBListViewKeyDown(key);  // to Trash
  QTest::keyClick(tab_->MlTreeView, Qt::Key_Delete);
  EXPECT_EQ(Categories(), QStringLiteral("InBox,OutBox,Sent,Trash"));
  EXPECT_EQ(tab_->MlTreeView->topLevelItemCount(), 4);
}

TEST_F(EmailTabTest, RowsMoveByDraggingAndByDeleteAndEmptyTrashRemovesRowsAndFiles) {
  for (const char* subject : {"one", "two", "three"})
    AddMessage(QStringLiteral("InBox"), QStringLiteral("x@y.test"), QString::fromLatin1(subject),
               Message("x@y.test", subject, "body"));
  SelectFolder(QStringLiteral("InBox"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("3"));
  EXPECT_EQ(MailFiles().size(), 3);

  // Drag the second row onto Sent.
  controls::TDBListView* list = tab_->MlDBListView;
  QWidget* viewport = list->View()->viewport();
  const QPoint from = viewport->mapFrom(list, list->ItemRect(1).center());
  const QString dragged = list->ItemText(1, 1);
  QTreeWidgetItem* sent = tab_->MlTreeView->findItems(QStringLiteral("Sent"), Qt::MatchExactly).value(0);
  const QPoint onSent = viewport->mapFromGlobal(
      tab_->MlTreeView->viewport()->mapToGlobal(tab_->MlTreeView->visualItemRect(sent).center()));
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  QTest::mouseMove(viewport, from + QPoint(0, 12));
  QTest::mouseMove(viewport, onSent);
  QTest::mouseMove(viewport, onSent + QPoint(2, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, onSent + QPoint(2, 0));
  EXPECT_EQ(FolderOf(dragged), QStringLiteral("Sent"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("2"));

  // Delete moves the current row to Trash; in Trash it does nothing.
  const QString current = email_.FieldByName(QStringLiteral("Subject")).AsString();
  QTest::keyClick(list->View(), Qt::Key_Delete);
  EXPECT_EQ(FolderOf(current), QStringLiteral("Trash"));
  SelectFolder(QStringLiteral("Trash"));
  EXPECT_TRUE(tab_->BtnEmptyTrash->isEnabled());
  QTest::keyClick(list->View(), Qt::Key_Delete);
  EXPECT_EQ(FolderOf(current), QStringLiteral("Trash"));

  // Empty Trash: a Cancel keeps it; OK removes the row and its file, skipping a file already gone.
  const int trashNumber = email_.FieldByName(QStringLiteral("RecordNum")).AsInteger();
  dialogs_.AnswerMessage(ui::mrCancel);
  tab_->BtnEmptyTrashClick();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'Trash'")), QStringLiteral("1"));
  AddMessage(QStringLiteral("Trash"), QStringLiteral("gone@y.test"), QStringLiteral("gone"), Message("g@y.test", "gone", "b"));
  ASSERT_TRUE(QFile::remove(MessageFileName(email_.FieldByName(QStringLiteral("RecordNum")).AsInteger())));
  dialogs_.AnswerMessage(mrOk);
  tab_->BtnEmptyTrashClick();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'Trash'")), QStringLiteral("0"));
  EXPECT_FALSE(MailFiles().contains(QStringLiteral("jm%1").arg(trashNumber, 6, 10, QLatin1Char('0'))));
  EXPECT_EQ(MailFiles().size(), 2);
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("0"));
  EXPECT_FALSE(tab_->BtnEmptyTrash->isEnabled());
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("2"));
}

TEST_F(EmailTabTest, TheViewShowsHeadersBodyAndAttachmentsAsText) {
  const QByteArray text =
      "From: =?utf-8?q?J=C3=BCrgen?= <j@x.test>\r\nSubject: =?utf-8?b?R3LDvMOfZQ==?=\r\n"
      "Date: Wed, 01 May 2024 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\nK\xC3\xB6ln <a href=\"http://x.test\">link</a>\r\n"
      "--B\r\nContent-Type: application/msword; name=\"report.doc\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "ZGF0YQ==\r\n--B\r\nContent-Type: application/zip; name=\"REPORT.ZIP\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "ZGF0YQ==\r\n--B--\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("j@x.test"), QStringLiteral("Gruesse"), text);
  SelectFolder(QStringLiteral("InBox"));
  const QStringList shown = tab_->MlRichEdit->Text().split(QStringLiteral("\r\n"));
  ASSERT_GE(shown.size(), 6);
  EXPECT_EQ(shown[0], QStringLiteral("From:  \t\tj@x.test"));
  EXPECT_EQ(shown[1], QStringLiteral("To:  \t\tNo Recipient Listed"));
  EXPECT_EQ(shown[3], QStringLiteral("Subject:\t\tGrüße"));
  EXPECT_EQ(shown[5], QStringLiteral("Köln <a href=\"http://x.test\">link</a>")) << "shown as text, never as a link";
  ASSERT_TRUE(tab_->MlListView2->isVisible());
  ASSERT_EQ(tab_->MlListView2->count(), 2);
  EXPECT_EQ(tab_->MlListView2->item(0)->text(), QStringLiteral("report.doc"));

  // Saving: the attachment's own name in the chosen folder; an existing file is asked about.
  const QString folder = dir_.filePath(QStringLiteral("Docs"));
  QDir().mkpath(folder);
  kw::test::WriteFile(folder + QStringLiteral("/report.doc"), "old");
  dialogs_.ChooseFile(folder + QStringLiteral("/other.doc"));
  dialogs_.AnswerMessage(ui::mrNo);
  tab_->MlListView2Click(0);
  EXPECT_EQ(kw::test::ReadFile(folder + QStringLiteral("/report.doc")), QByteArray("old"));
  dialogs_.ChooseFile(folder + QStringLiteral("/report.doc"));
  tab_->MlListView2Click(0);
  EXPECT_EQ(kw::test::ReadFile(folder + QStringLiteral("/report.doc")), QByteArray("data"));

  // Full headers: every header line as stored, words decoded.
  SetSetting(27, QStringLiteral("Yes"));
  tab_->MlDBListViewClick();
  EXPECT_TRUE(tab_->MlRichEdit->Text().startsWith(QStringLiteral("From: Jürgen <j@x.test>\r\nSubject: Grüße\r\n")));

  // A missing file is reported in the view.
  ASSERT_TRUE(QFile::remove(MessageFileName(email_.FieldByName(QStringLiteral("RecordNum")).AsInteger())));
  tab_->MlDBListViewClick();
  EXPECT_TRUE(tab_->MlRichEdit->Text().startsWith(QStringLiteral("Can not find mail file \n")) ||
              tab_->MlRichEdit->Text().startsWith(QStringLiteral("Can not find mail file \r\n")));
  EXPECT_FALSE(tab_->MlListView2->isVisible());
}

// Full headers are bounded as a body is: a header folded past the view's lines ends the view with
// the note, and the file keeps it whole.
TEST_F(EmailTabTest, FullHeadersFoldedPastTheBoundAreCutWithTheNote) {
  const QByteArray text = "From: f@x.test\r\nSubject: folds\r\nX-Fold: a" +
                          QByteArray("\r\n\tb").repeated(kMaxViewLines + 10) +
                          "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nbody after the folds\r\n";
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("f@x.test"), QStringLiteral("folds"), text);
  SetSetting(27, QStringLiteral("Yes"));
  SelectFolder(QStringLiteral("InBox"));
  // The view fills from the event loop; it ends with the note or with the body.
  ASSERT_TRUE(QTest::qWaitFor([this] { return tab_->MlRichEdit->Text().endsWith(QStringLiteral("file.]")) ||
                                              tab_->MlRichEdit->Text().endsWith(QStringLiteral("folds")); },
                              120000));
  const QStringList shown = tab_->MlRichEdit->Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(shown.size(), kMaxViewLines + 2);
  EXPECT_EQ(shown[0], QStringLiteral("From: f@x.test"));
  EXPECT_EQ(shown[kMaxViewLines - 1], QStringLiteral("\tb"));
  EXPECT_EQ(shown[kMaxViewLines], QString());
  EXPECT_TRUE(shown.back().startsWith(QStringLiteral("[This message is too long to be shown whole")))
      << shown.back().toStdString();
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

// A mail with a line of text and an attachment "new" under the name given.
QByteArray MailWithAPdf(const QByteArray& name) {
  return "From: j@x.test\r\nSubject: scan\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain\r\n\r\nsee\r\n--B\r\nContent-Type: application/pdf; name=\"" +
         name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nbmV3\r\n--B--\r\n";
}

// An attachment whose name holds a control character is saved under the name with it replaced:
// the dialog offers that name, and the question before replacing a file looks at it too.
TEST_F(EmailTabTest, SavingAnAttachmentAsksAboutTheExactNameItWrites) {
  AddMessage(QStringLiteral("InBox"), QStringLiteral("j@x.test"), QStringLiteral("scan"), MailWithAPdf("k\x0Bl.pdf"));
  SelectFolder(QStringLiteral("InBox"));
  ASSERT_EQ(tab_->MlListView2->count(), 1);
  const QString folder = dir_.filePath(QStringLiteral("Docs"));
  QDir().mkpath(folder);
  const QString kept = folder + QStringLiteral("/k_l.pdf");
  kw::test::WriteFile(kept, "old");
  const auto clickItem = [this] {
    QTest::mouseClick(tab_->MlListView2->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tab_->MlListView2->visualItemRect(tab_->MlListView2->item(0)).center());
  };
  dialogs_.ChooseFile(folder + QStringLiteral("/other.pdf"));
  dialogs_.AnswerMessage(ui::mrNo);
  clickItem();
  EXPECT_EQ(dialogs_.LastFileDialog().FileName, QStringLiteral("k_l.pdf"));
  EXPECT_EQ(dialogs_.Messages(), QStringList{kept + QStringLiteral(" already exists.\r\nDo you want to replace it?")});
  EXPECT_EQ(kw::test::ReadFile(kept), QByteArray("old"));
  dialogs_.ChooseFile(folder + QStringLiteral("/other.pdf"));
  dialogs_.AnswerMessage(ui::mrYes);
  clickItem();
  EXPECT_EQ(kw::test::ReadFile(kept), QByteArray("new"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("k_l.pdf")});

  // Marked read-only, the file is asked about once more, by that name.
  kw::test::WriteFile(kept, "old");
  ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  dialogs_.ChooseFile(folder + QStringLiteral("/other.pdf"));
  dialogs_.AnswerMessage(ui::mrYes);
  dialogs_.AnswerMessage(ui::mrNo);
  clickItem();
  EXPECT_EQ(dialogs_.Messages().last(), kept + QStringLiteral(" is read-only.\r\nDo you want to replace it anyway?"));
  EXPECT_EQ(kw::test::ReadFile(kept), QByteArray("old"));

  // A link to nothing holds the name too.
  ASSERT_TRUE(QFile::remove(kept));
  const QString elsewhere = folder + QStringLiteral("/elsewhere.pdf");
  ASSERT_TRUE(QFile::link(elsewhere, kept));
  dialogs_.ChooseFile(folder + QStringLiteral("/other.pdf"));
  dialogs_.AnswerMessage(ui::mrNo);
  clickItem();
  EXPECT_EQ(dialogs_.Messages().last(), kept + QStringLiteral(" already exists.\r\nDo you want to replace it?"));
  EXPECT_EQ(QFileInfo(kept).symLinkTarget(), elsewhere);
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// The attachment keeps its own name in the folder chosen in the real chooser: a pipe of that name
// there is told while the chooser is open, with the name typed kept, and nothing waits on it.
TEST_F(EmailTabTest, TheChooserChecksTheAttachmentsOwnNameInTheFolderChosen) {
  AddMessage(QStringLiteral("InBox"), QStringLiteral("j@x.test"), QStringLiteral("scan"), MailWithAPdf("scan.pdf"));
  SelectFolder(QStringLiteral("InBox"));
  ASSERT_EQ(tab_->MlListView2->count(), 1);
  const QString folder = dir_.filePath(QStringLiteral("Docs"));
  QDir().mkpath(folder);
  const QString pipe = folder + QStringLiteral("/scan.pdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ui::DialogService* const scripted = ui::InstallDialogService(nullptr);
  const auto restore = qScopeGuard([&] { ui::InstallDialogService(scripted); });
  const QString typed = folder + QStringLiteral("/other.pdf");
  const kw::test::TTypedIntoChooser chooser(typed);
  kw::test::QueueClick(tab_->MlListView2->viewport(), tab_->MlListView2->visualItemRect(tab_->MlListView2->item(0)).center());
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(chooser.Shown, QStringList{"Cannot write \"" + pipe + "\": it is not an ordinary file."});
  EXPECT_EQ(chooser.Kept, typed);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

// A mail of more tiny parts than a message may make: the view lists the parts read, says that the
// rest were left out, and the message file stays whole.
TEST_F(EmailTabTest, AMailOfCountlessPartsShowsTheFirstAndSaysTheRestAreLeftOut) {
  QByteArray text = "From: a@x.test\r\nSubject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  for (int i = 1; i < 3 * kw::mail::kMaxMessageParts; ++i)
    text += "--b\r\nContent-Type: application/octet-stream; name=f" + QByteArray::number(i) + ".bin\r\n\r\nx\r\n";
  text += "--b--\r\n";
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("parts"), text);
  SelectFolder(QStringLiteral("InBox"));
  ASSERT_TRUE(tab_->MlListView2->isVisible());
  EXPECT_EQ(tab_->MlListView2->count(), kw::mail::kMaxMessageParts - 1);
  EXPECT_EQ(tab_->MlListView2->item(0)->text(), QStringLiteral("f1.bin"));
  EXPECT_EQ(tab_->MlListView2->item(tab_->MlListView2->count() - 1)->text(),
            QStringLiteral("f%1.bin").arg(kw::mail::kMaxMessageParts - 1));
  EXPECT_FALSE(tab_->MlListView2->item(0)->icon().isNull());
  EXPECT_TRUE(tab_->MlRichEdit->Text().contains(QStringLiteral("the parts after the first 1000 are left out here. The whole "
                                                               "message is kept in its mail file.")))
      << tab_->MlRichEdit->Text().toStdString();
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

// Multiparts nested past the bound the reader follows: the view shows the text read, what lies
// deeper as it is written, and says so; a nest within the bound shows whole with no note. A quoting
// reply quotes what the view shows, with the same note. The message file stays whole either way.
struct NestCase {
  const char* name;
  int depth;
};
void PrintTo(const NestCase& c, std::ostream* os) { *os << c.name; }
class NestedMultipartsTest : public EmailTabTest, public testing::WithParamInterface<NestCase> {};

TEST_P(NestedMultipartsTest, AreShownAndQuotedWithANoteOnlyPastTheBound) {
  const int depth = GetParam().depth;
  QByteArray text = "From: a@x.test\r\nSubject: nest\r\nMIME-Version: 1.0\r\n";
  for (int level = 1; level <= depth; ++level)
    text += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(level) + "\r\n\r\n--b" + QByteArray::number(level) + "\r\n";
  text += "Content-Type: text/plain\r\n\r\ndeep text\r\n";
  for (int level = depth; level >= 1; --level) text += "--b" + QByteArray::number(level) + "--\r\n";
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("nest"), text);
  SelectFolder(QStringLiteral("InBox"));
  const QString view = tab_->MlRichEdit->Text();
  const QString body = view.mid(view.indexOf(QStringLiteral("\r\n\r\n")) + 4);
  QString shown = QStringLiteral("deep text");
  QString note;
  if (depth > 32) {
    // The 33rd multipart is the text, from its first delimiter to its last.
    const qsizetype from = text.indexOf("\r\n--b33\r\n") + 2;
    shown = QString::fromLatin1(text.sliced(from, text.indexOf("\r\n--b32--\r\n") - from));
    note = QStringLiteral("\r\n\r\n[This message holds parts within parts more than 32 levels deep: what lies deeper is "
                          "shown here as it is written, not read as parts. The whole message is kept in its mail file.]");
  }
  EXPECT_EQ(body, shown + note);

  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_EQ(replyEditor_->Text(),
            QStringLiteral("a@x.test  wrote:\r\n> ") + shown.split(QStringLiteral("\r\n")).join(QStringLiteral("\r\n> ")) + note +
                QStringLiteral("\r\n"));
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

INSTANTIATE_TEST_SUITE_P(Depths, NestedMultipartsTest,
                         testing::Values(NestCase{"Within", 30}, NestCase{"AtTheBound", 32}, NestCase{"OnePast", 33},
                                         NestCase{"FarPast", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// A nest too deep behind the text is kept as an attachment, as written: the view says so, the quote
// of the text does not.
TEST_F(EmailTabTest, AQuoteOfTheTextBeforeANestTooDeepHasNoNestingNote) {
  QByteArray text = "From: a@x.test\r\nSubject: nest\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=b0\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\nhello first\r\n--b0\r\n";
  for (int level = 1; level <= 35; ++level)
    text += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(level) + "\r\n\r\n--b" + QByteArray::number(level) + "\r\n";
  text += "Content-Type: text/plain\r\n\r\ndeep text\r\n";
  for (int level = 35; level >= 0; --level) text += "--b" + QByteArray::number(level) + "--\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("nest"), text);
  SelectFolder(QStringLiteral("InBox"));
  const QString view = tab_->MlRichEdit->Text();
  EXPECT_TRUE(view.contains(QStringLiteral("hello first\r\n\r\n[This message holds parts within parts more than 32 levels deep")))
      << view.toStdString();
  EXPECT_EQ(tab_->MlListView2->count(), 1);

  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_EQ(replyEditor_->Text(), QStringLiteral("a@x.test  wrote:\r\n> hello first\r\n"));
}

TEST_F(EmailTabTest, ReplyQuotesTheBodyInItsCharset) {
  AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), QStringLiteral("Hello"),
             "From: ann@x.test\r\nSubject: Hello\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n"
             "Sch\xF6n\r\nzweite\r\n");
  SelectFolder(QStringLiteral("InBox"));
  SetSetting(28, QStringLiteral("Yes"));
  tab_->MlBtnReplyClick();
  EXPECT_EQ(ReplyToAddress(), QStringLiteral("ann@x.test"));
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  Hello"));
  EXPECT_TRUE(replyEditor_->Text().startsWith(QStringLiteral("ann@x.test  wrote:\r\n> Schön\r\n> zweite")))
      << replyEditor_->Text().toStdString();
}

// Text in UTF-16 or UTF-32 holds CR and LF byte values inside letters (U+010D is 0D 01 in
// UTF-16LE) and breaks its lines with units of its own: it is shown and quoted as written, line for
// line, whether it comes alone or as a part, in base64 or quoted-printable.
struct WideTextCase {
  const char* name;
  const char* charset;
  const char* encoder;  // the set's name for Qt, with the byte order the message's charset implies
  bool part;
  bool quotedPrintable;
};
void PrintTo(const WideTextCase& c, std::ostream* os) { *os << c.name; }
class WideTextTest : public EmailTabTest, public testing::WithParamInterface<WideTextCase> {};

TEST_P(WideTextTest, IsShownAndQuotedLineForLine) {
  const WideTextCase& c = GetParam();
  const QStringList lines{QStringLiteral("Czech \u010D\u0161\u017E"), QString(),
                          QStringLiteral("Malayalam \u0D0A\u0D0D"), QStringLiteral("end")};
  QStringEncoder encode(c.encoder);
  ASSERT_TRUE(encode.isValid());
  // A charset that names no byte order takes a mark first.
  const QByteArray units = QByteArray(qstricmp(c.charset, "utf-16") == 0 ? "\xFF\xFE" : "") +
                           encode.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  QByteArray encoded;
  if (c.quotedPrintable) {
    QByteArray escaped;
    for (const char byte : units) escaped += '=' + QByteArray(1, byte).toHex().toUpper();
    for (qsizetype at = 0; at < escaped.size(); at += 72) encoded += escaped.mid(at, 72) + "=\r\n";
  } else {
    const QByteArray base64 = units.toBase64();
    for (qsizetype at = 0; at < base64.size(); at += 76) encoded += base64.mid(at, 76) + "\r\n";
  }
  const QByteArray textHeaders = QByteArray("Content-Type: text/plain; charset=") + c.charset +
                                 "\r\nContent-Transfer-Encoding: " +
                                 (c.quotedPrintable ? "quoted-printable" : "base64") + "\r\n";
  QByteArray text = "From: w@x.test\r\nSubject: wide\r\nMIME-Version: 1.0\r\n";
  if (c.part)
    text += "Content-Type: multipart/mixed; boundary=W\r\n\r\n--W\r\n" + textHeaders + "\r\n" + encoded +
            "\r\n--W--\r\n";
  else
    text += textHeaders + "\r\n" + encoded;
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("w@x.test"), QStringLiteral("wide"), text);
  SelectFolder(QStringLiteral("InBox"));
  const QString view = tab_->MlRichEdit->Text();
  EXPECT_EQ(view.mid(view.indexOf(QStringLiteral("\r\n\r\n")) + 4), lines.join(QStringLiteral("\r\n")));

  SetSetting(28, QStringLiteral("Yes"));
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_EQ(replyEditor_->Text(), QStringLiteral("w@x.test  wrote:\r\n> ") + lines.join(QStringLiteral("\r\n> ")) +
                                      QStringLiteral("\r\n"));
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WideTextTest,
    testing::Values(WideTextCase{"Utf16WithItsMark", "utf-16", "UTF-16LE", false, false},
                    WideTextCase{"Utf16BigEndianPart", "UTF-16BE", "UTF-16BE", true, false},
                    WideTextCase{"Utf32QuotedPrintable", "utf-32le", "UTF-32LE", false, true},
                    WideTextCase{"Utf16LittleEndianQuotedPrintablePart", "utf-16le", "UTF-16LE", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmailTabTest, ReplyKeepsTheWholeSubjectTheRowCuts) {
  const QString subject = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy, zápis z porady");
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), subject,
                                Message("ann@x.test", "=?UTF-8?B?" + subject.toUtf8().toBase64() + "?=", "text"));
  SelectFolder(QStringLiteral("InBox"));
  EXPECT_EQ(Sql(QStringLiteral("SELECT length(Subject) FROM email")), QStringLiteral("30"));
  tab_->MlBtnReplyClick();
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  ") + subject);
  // Without its file the row's subject is all there is.
  ASSERT_TRUE(QFile::remove(MessageFileName(number)));
  tab_->MlBtnReplyClick();
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  ") + subject.left(30));
}

// The row cuts the sender's address to its field; a reply and a new contact take it whole from
// the message, and a reply goes to every address of Reply-To when the message names one.
TEST_F(EmailTabTest, ReplyAndAddToContactsTakeTheWholeAddressFromTheMessage) {
  const QString address = QStringLiteral("jane.example-smith@research.subdivision.example.co.uk");
  AddMessage(QStringLiteral("InBox"), address, QStringLiteral("Hi"),
             "From: Jane <" + address.toUtf8() + ">\r\nSubject: Hi\r\n\r\ntext\r\n");
  SelectFolder(QStringLiteral("InBox"));
  ASSERT_EQ(Sql(QStringLiteral("SELECT length(SenderAddress) FROM email")), QStringLiteral("36"));
  tab_->MlBtnReplyClick();
  EXPECT_EQ(ReplyToAddress(), address);
  tab_->MlBtnContBkAddClick();
  EXPECT_EQ(addedContacts_, QStringList{address});

  ASSERT_TRUE(Sql(QStringLiteral("DELETE FROM email")).isEmpty());
  AddMessage(QStringLiteral("InBox"), address, QStringLiteral("List"),
             "From: " + address.toUtf8() + "\r\nReply-To: The list <list@lists.example.org>, other@x.test\r\n"
             "Subject: List\r\n\r\ntext\r\n");
  SelectFolder(QStringLiteral("InBox"));
  tab_->MlBtnReplyClick();
  EXPECT_EQ(ReplyToAddress(), QStringLiteral("list@lists.example.org, other@x.test"));
  tab_->MlBtnContBkAddClick();
  EXPECT_EQ(addedContacts_.last(), address);
}

// Reading a large message lets events in: a click on another row meanwhile must not make the
// reply or the new contact take that row's subject or sender. The file names neither, so both
// come from the row.
TEST_F(EmailTabTest, ReplyAndAddToContactsActOnTheRowPickedWhileTheMessageLoads) {
  QByteArray body;
  for (int i = 0; i < 40000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
  // Parts are where the parser lets events in.
  AddMessage(QStringLiteral("InBox"), QStringLiteral("boss@x.test"), QStringLiteral("Contract"),
             "To: me@home.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
             "--b\r\nContent-Type: text/plain\r\n\r\n" + body + "--b--\r\n");
  AddMessage(QStringLiteral("InBox"), QStringLiteral("shop@x.test"), QStringLiteral("Offer"),
             Message("shop@x.test", "Offer", "cheap"));
  SelectFolder(QStringLiteral("InBox"));
  controls::TDBListView* list = tab_->MlDBListView;
  ASSERT_EQ(list->ItemCount(), 2);
  const int contract = list->ItemText(0, 1) == QStringLiteral("Contract") ? 0 : 1;
  QWidget* viewport = list->View()->viewport();
  const auto rowCentre = [&](int row) { return viewport->mapFrom(list, list->ItemRect(row).center()); };
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(contract));
  ASSERT_EQ(email_.FieldByName(QStringLiteral("Subject")).AsString(), QStringLiteral("Contract"));
  SetSetting(28, QStringLiteral("Yes"));
  for (const auto& act : {std::function<void()>([&] { tab_->MlBtnReplyClick(); }),
                          std::function<void()>([&] { tab_->MlBtnContBkAddClick(); })}) {
    // The parser lets events in at most every 50 ms; past that, its first look lets the click in.
    QTest::qWait(60);
    bool clicked = false;
    QTimer::singleShot(0, viewport, [&] {
      clicked = true;
      QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(1 - contract));
    });
    act();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(email_.FieldByName(QStringLiteral("Subject")).AsString(), QStringLiteral("Contract"));
  }
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  Contract"));
  EXPECT_EQ(ReplyToAddress(), QStringLiteral("boss@x.test"));
  EXPECT_TRUE(replyEditor_->Text().contains(QStringLiteral("> Clause 39999 of the contract stands.")));
  EXPECT_EQ(addedContacts_, QStringList{QStringLiteral("boss@x.test")});
}

// Quoting a long message into the reply lets no events in: a click given then meets the hold and is
// never delivered to the list after it.
TEST_F(EmailTabTest, AClickGivenWhileTheReplyIsQuotedIsNotDeliveredAfter) {
  QByteArray body;
  for (int i = 0; i < 20000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("boss@x.test"), QStringLiteral("Contract"),
             "To: me@home.test\r\nContent-Type: text/plain\r\n\r\n" + body);
  AddMessage(QStringLiteral("InBox"), QStringLiteral("shop@x.test"), QStringLiteral("Offer"),
             Message("shop@x.test", "Offer", "cheap"));
  SelectFolder(QStringLiteral("InBox"));
  controls::TDBListView* list = tab_->MlDBListView;
  const int contract = list->ItemText(0, 1) == QStringLiteral("Contract") ? 0 : 1;
  QWidget* viewport = list->View()->viewport();
  const auto rowCentre = [&](int row) { return viewport->mapFrom(list, list->ItemRect(row).center()); };
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(contract));
  SetSetting(28, QStringLiteral("Yes"));
  bool posted = false;
  const QMetaObject::Connection typed = QObject::connect(replyEditor_.get(), &QTextEdit::textChanged, viewport, [&] {
    if (std::exchange(posted, true)) return;
    const QPoint at = rowCentre(1 - contract);
    const QPoint global = viewport->mapToGlobal(at);
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                          Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                          Qt::NoButton, Qt::NoModifier));
  });
  tab_->MlBtnReplyClick();
  QObject::disconnect(typed);
  ASSERT_TRUE(posted);
  QCoreApplication::processEvents();
  EXPECT_EQ(email_.FieldByName(QStringLiteral("Subject")).AsString(), QStringLiteral("Contract"));
  EXPECT_TRUE(replyEditor_->Text().contains(QStringLiteral("> Clause 19999 of the contract stands.")));
}

// Reply puts the quote into the document as one edit: whatever follows each change of the document
// (the Words status line) runs once a piece, never once a line, and one undo takes the quote away.
// A body past the view's lines is quoted up to them and ends in the view's note.
TEST_F(EmailTabTest, AQuotingReplyIsOneEditBoundedAsTheView) {
  QByteArray body;
  for (int i = 0; i < kMaxViewLines + 5; ++i) body += "Line " + QByteArray::number(i) + "\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), QStringLiteral("Lines"),
             "From: ann@x.test\r\nSubject: Lines\r\nContent-Type: text/plain\r\n\r\n" + body);
  SelectFolder(QStringLiteral("InBox"));
  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  int changes = 0;
  QObject::connect(replyEditor_.get(), &richedit::TRichEdit::Change, replyEditor_.get(), [&] { ++changes; });
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  const QString text = replyEditor_->Text();
  EXPECT_GE(changes, 1);
  EXPECT_LE(changes, text.size() / 4096 + 1) << "a piece is at least a step of 4,096 characters";
  EXPECT_TRUE(text.startsWith(QStringLiteral("ann@x.test  wrote:\r\n> Line 0\r\n> Line 1\r\n"))) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("> Line %1\r\n\r\n[This message is too long").arg(kMaxViewLines - 1)));
  EXPECT_TRUE(text.endsWith(QStringLiteral("The whole message is kept in its mail file.]\r\n")));
  EXPECT_EQ(replyEditor_->SelStart(), replyEditor_->GetTextLen()) << "the caret below the quote";
  EXPECT_TRUE(replyEditor_->Modified());
  replyEditor_->Undo();
  EXPECT_EQ(replyEditor_->GetTextLen(), 0);
}

// A quote of over a megabyte goes in pieces behind a window that takes Cancel. Cancelled, things are
// as before the click: the new document goes back, the reply's address and subject and the
// document's look are the last ones. Let through, it is one edit, and a click given meanwhile is not
// delivered after.
TEST_F(EmailTabTest, ALongQuoteShowsProgressAndCancelLeavesThingsAsBefore) {
  QByteArray body;
  for (int i = 0; i < 40000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("boss@x.test"), QStringLiteral("Contract"),
             "From: boss@x.test\r\nSubject: Contract\r\nContent-Type: text/plain\r\n\r\n" + body);
  SelectFolder(QStringLiteral("InBox"));
  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  ReplyToAddress() = QStringLiteral("last@x.test");
  ReplySubject() = QStringLiteral("Re:  last");
  const QFont font = replyEditor_->Font();
  const int undoSteps = replyEditor_->document()->availableUndoSteps();
  int shown = 0;
  {
    const kw::test::TOnShown cancel("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("ReplyProgress")) return;
      ++shown;
      EXPECT_EQ(window.windowTitle(), QStringLiteral("Reply"));
      EXPECT_TRUE(window.findChild<QLabel*>()->text().startsWith(QStringLiteral("Quoting: ")));
      kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    kw::test::QueueClick(tab_->MlBtnReply);
    kw::test::DeliverQueuedInput();
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(droppedDocuments_, 1);
  EXPECT_EQ(replyEditor_->GetTextLen(), 0);
  EXPECT_EQ(replyEditor_->document()->availableUndoSteps(), undoSteps);
  EXPECT_FALSE(replyEditor_->Modified());
  EXPECT_EQ(replyEditor_->Font(), font);
  EXPECT_EQ(ReplyToAddress(), QStringLiteral("last@x.test"));
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  last"));

  // A second click on Reply given meanwhile would quote the message twice.
  const kw::test::TOnShown clickAgain("QDialog", [&](QWidget& window) {
    if (window.objectName() == QLatin1String("ReplyProgress") && ++shown == 2) kw::test::QueueClick(tab_->MlBtnReply);
  });
  kw::test::QueueClick(tab_->MlBtnReply);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  EXPECT_EQ(droppedDocuments_, 1);
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  Contract"));
  const QString text = replyEditor_->Text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("boss@x.test  wrote:\r\n> Clause 0 of")));
  EXPECT_TRUE(text.contains(QStringLiteral("> Clause 39999 of the contract stands.\r\n")));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(text.count(QStringLiteral("> Clause 0 of")), 1);
  replyEditor_->Undo();
  EXPECT_EQ(replyEditor_->GetTextLen(), 0);
}

// The line above a quote names the reply's addresses within a line a message may hold: the longest
// address and a list that fills the line stay whole; a list of a hundred thousand is cut after a
// whole address with a note, and the quote follows it.
struct WroteCase {
  const char* name;
  int count;         // addresses in Reply-To
  int domainLength;  // of each address, whose local part is the longest allowed (64)
  bool cut;
};

class ReplyAddressLine : public EmailTabTest, public testing::WithParamInterface<WroteCase> {};

INSTANTIATE_TEST_SUITE_P(
    Wrote, ReplyAddressLine,
    testing::Values(WroteCase{"LongestAddress", 1, 189, false},       // 64 + "@" + 189 = 254 characters
                    WroteCase{"ListFillingTheLine", 4, 183, false},   // 4 * 248 + 3 * ", " = 998
                    WroteCase{"HundredThousandAddresses", 100000, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A domain of `length` characters, of labels of at most 63 and ending in "\u00fc.test".
QByteArray Domain(int length) {
  QByteArray domain = "\xc3\xbc.test";
  const int tail = 6;  // characters, not bytes
  for (int left = length - tail; left > 0;) {
    const int label = std::min(63, left - 1);
    domain.prepend(QByteArray(label, 'd') + '.');
    left -= label + 1;
  }
  return domain;
}

TEST_P(ReplyAddressLine, IsBoundedAfterAWholeAddress) {
  const WroteCase& c = GetParam();
  QStringList addresses;
  QByteArray replyTo = "Reply-To: ";
  for (int i = 0; i < c.count; ++i) {
    const QByteArray address = 'u' + QByteArray::number(i).rightJustified(63, '0') + '@' + Domain(c.domainLength);
    addresses.append(QString::fromUtf8(address));
    replyTo += address + (i + 1 < c.count ? ",\r\n " : "\r\n");
  }
  const QString all = addresses.join(QStringLiteral(", "));
  if (!c.cut) ASSERT_EQ(all.size(), c.count == 1 ? 254 : kMaxWroteAddresses);
  AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), QStringLiteral("List"),
             "From: ann@x.test\r\n" + replyTo + "Subject: List\r\n\r\nThe text\r\n");
  SelectFolder(QStringLiteral("InBox"));
  SetSetting(28, QStringLiteral("Yes"));
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_EQ(ReplyToAddress(), all) << "the reply still goes to every address";
  const QString text = replyEditor_->Text();
  const QString first = text.left(text.indexOf(QStringLiteral("\r\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("  wrote:\r\n> The text\r\n"))) << text.left(300).toStdString();
  if (!c.cut) {
    EXPECT_EQ(first, all + QStringLiteral("  wrote:"));
    return;
  }
  const qsizetype note = first.indexOf(QStringLiteral(" ... ["));
  ASSERT_GT(note, 0) << first.left(2000).toStdString();
  EXPECT_LE(note, kMaxWroteAddresses);
  EXPECT_TRUE(first.endsWith(QStringLiteral(" more characters of addresses are left out here]  wrote:")));
  const QStringList named = first.left(note).split(QStringLiteral(", "));
  EXPECT_EQ(named, addresses.mid(0, named.size())) << "only whole addresses, in order";
  EXPECT_EQ(named.size(), kMaxWroteAddresses / (addresses[0].size() + 2));
}

// The header lines a view shows are bounded as a body is: a message of more header lines than a
// view shows, with every header shown, or with a Subject of more characters, shows their start and
// says the message is too long, the body left out with the rest.
struct HeadersCase {
  const char* name;
  bool fullHeaders;
  int headerLines;     // of "X-A: b"
  int subjectWords;    // of "word "
};

void PrintTo(const HeadersCase& c, std::ostream* os) { *os << c.name; }
class LongHeadersTest : public EmailTabTest, public testing::WithParamInterface<HeadersCase> {};

INSTANTIATE_TEST_SUITE_P(
    Headers, LongHeadersTest,
    testing::Values(HeadersCase{"ManyLinesAllShown", true, int(kMaxViewLines) + 20000, 1},
                    HeadersCase{"ALongSubject", false, 0, int(kMaxViewCharacters / 5) + 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(LongHeadersTest, AreShownAsFarAsABodyIs) {
  const HeadersCase& c = GetParam();
  QByteArray text = "From: ann@x.test\r\nSubject: " + QByteArray("word ").repeated(c.subjectWords) + "\r\n" +
                    QByteArray("X-A: b\r\n").repeated(c.headerLines) + "\r\nthe body\r\n";
  AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), QStringLiteral("Long"), text);
  SetSetting(27, c.fullHeaders ? QStringLiteral("Yes") : QStringLiteral("No"));
  SelectFolder(QStringLiteral("InBox"));
  WaitForMessageRead();
  tab_->DataModuleFormSelectAllandCopy1Click();  // the whole view
  const QTextDocument& view = *tab_->MlRichEdit->document();
  EXPECT_LE(view.blockCount(), kMaxViewLines + 10);
  EXPECT_LE(view.characterCount(), kMaxViewCharacters + 2000);
  const QString shown = tab_->MlRichEdit->Text();
  EXPECT_TRUE(shown.startsWith(c.fullHeaders ? QStringLiteral("From: ann@x.test\r\nSubject: word \r\nX-A: b\r\n")
                                             : QStringLiteral("From:  \t\tann@x.test\r\nTo:")));
  EXPECT_FALSE(shown.contains(QStringLiteral("the body")));
  EXPECT_TRUE(shown.contains(QStringLiteral("\r\n\r\n[This message is too long to be shown whole"))) << shown.right(500).toStdString();
}

// Letters with more marks than any script uses show 30 of them, in the view and in a reply, with a
// note; the message file keeps them all.
TEST_F(EmailTabTest, StackedMarksShowThirtyALetterAndTheFileKeepsThem) {
  const QString letter = QStringLiteral("a") + QString(1000, QChar(0x301));
  const QByteArray text = "From: z@x.test\r\nSubject: =?utf-8?b?" + (QStringLiteral("Z") + QString(40, QChar(0x336))).toUtf8().toBase64() +
                          "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                          letter.repeated(200).toUtf8() + "\r\n";
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("z@x.test"), QStringLiteral("Zalgo"), text);
  SelectFolder(QStringLiteral("InBox"));
  const QString view = tab_->MlRichEdit->Text();
  const QString shown = (QStringLiteral("a") + QString(30, QChar(0x301))).repeated(200);
  EXPECT_TRUE(view.contains(QStringLiteral("Subject:\t\tZ") + QString(30, QChar(0x336)) + QStringLiteral("\r\n")));
  EXPECT_TRUE(view.contains(QStringLiteral("\r\n\r\n") + shown + QStringLiteral("\r\n")));
  EXPECT_TRUE(view.contains(QStringLiteral("the marks after the 30th are left out here")));
  SetSetting(28, QStringLiteral("Yes"));
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_TRUE(replyEditor_->Text().startsWith(QStringLiteral("z@x.test  wrote:\r\n> ") + shown + QStringLiteral("\r\n")));
  EXPECT_TRUE(replyEditor_->Text().contains(QStringLiteral("the marks after the 30th are left out here")));
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

TEST_F(EmailTabTest, BigViewShowsTheMessageViewsTextAndCopyTakesTheSelection) {
  AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("Big"), Message("a@x.test", "Big", "big body"));
  SelectFolder(QStringLiteral("InBox"));
  tab_->MlMenuPopup();
  const QList<QAction*> items = tab_->MlMenu->actions();
  EXPECT_TRUE(items[0]->isVisible());
  EXPECT_FALSE(items[1]->isEnabled()) << "Copy needs a selection";
  EXPECT_FALSE(items[2]->isVisible()) << "Close belongs to the large view";
  QString shown;
  dialogs_.OnModal([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  Email Big View"));
    shown = dialog.findChild<richedit::TRichEdit*>(QStringLiteral("MlBvRichEdit"))->Text();
    return static_cast<int>(ui::mrCancel);
  });
  tab_->MlMiBigViewClick();
  EXPECT_EQ(shown, tab_->MlRichEdit->Text());
  tab_->DataModuleFormSelectAllandCopy1Click();
  EXPECT_EQ(QApplication::clipboard()->text().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).split(QLatin1Char('\n')).last(),
            QStringLiteral("big body"));
}

// A long message and a short one in the InBox; the list has the focus on the long one's row.
class ViewFillTest : public EmailTabTest {
 protected:
  void SetUp() override {
    EmailTabTest::SetUp();
    QByteArray body;
    for (int i = 0; i < 3000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
    AddMessage(QStringLiteral("InBox"), QStringLiteral("boss@x.test"), QStringLiteral("Contract"),
               "From: boss@x.test\r\nSubject: Contract\r\nContent-Type: text/plain\r\n\r\n" + body);
    AddMessage(QStringLiteral("InBox"), QStringLiteral("shop@x.test"), QStringLiteral("Offer"), Message("shop@x.test", "Offer", "cheap"));
    SelectFolder(QStringLiteral("InBox"));
    list_ = tab_->MlDBListView;
    contract_ = list_->ItemText(0, 1) == QStringLiteral("Contract") ? 0 : 1;
    ClickRow(1 - contract_);
    ClickRow(contract_);
    Settle();
    whole_ = tab_->MlRichEdit->Text();
    ASSERT_TRUE(whole_.contains(QStringLiteral("Clause 2999 of the contract stands."))) << whole_.right(300).toStdString();
    ClickRow(1 - contract_);
    Settle();
  }
  // Stores a plain text message of over 1 MB (read off the window's thread) from `sender` under
  // `subject`: 30,000 numbered articles, the last "Article 29999 of the large statute applies.".
  int AddStatute(const QByteArray& sender, const QByteArray& subject) {
    QByteArray body;
    for (int i = 0; i < 30000; ++i) body += "Article " + QByteArray::number(i) + " of the large statute applies.\r\n";
    return AddMessage(QStringLiteral("InBox"), QString::fromLatin1(sender), QString::fromLatin1(subject),
               "From: " + sender + "\r\nSubject: " + subject + "\r\nContent-Type: text/plain\r\n\r\n" + body);
  }
  // Files `text` in the InBox from ma@x.test under "Marks", shows it as a click on its row does,
  // and answers it with the quote on, in a document's editor.
  void ShowAndQuote(const QByteArray& text) {
    AddMessage(QStringLiteral("InBox"), QStringLiteral("ma@x.test"), QStringLiteral("Marks"), text);
    SelectFolder(QStringLiteral("InBox"));
    const int row = RowOf(QStringLiteral("Marks"));
    ASSERT_LT(row, list_->ItemCount());
    ClickRow(row == 0 ? 1 : 0);
    ClickRow(row);
    WaitForMessageRead();
    Settle();
    SetSetting(28, QStringLiteral("Yes"));
    replyEditor_->SetMaxLength(5000000);  // a document's
    QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  }
  // The list's row of the message under `subject` (ItemCount() when there is none).
  int RowOf(const QString& subject) const {
    int row = 0;
    while (row < list_->ItemCount() && list_->ItemText(row, 1) != subject) ++row;
    return row;
  }
  // A real click on the row, through the queue, and nothing else run.
  void ClickRow(int row) {
    QWidget* viewport = list_->View()->viewport();
    kw::test::QueueClick(viewport, viewport->mapFrom(list_, list_->ItemRect(row).center()));
    kw::test::DeliverQueuedInput();
  }
  // Runs `give`, an action on the view still filling; in the window it puts the rest in behind, a
  // click on row `other` is given, then Cancel when `cancel`. Returns what the window said.
  QString GivenBehindTheViewsWindow(int other, bool cancel, const std::function<void()>& give) {
    QString shown;
    kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
      if (window.objectName() != QStringLiteral("ViewProgress")) return;
      shown = window.findChild<QLabel*>()->text();
      QWidget* viewport = list_->View()->viewport();
      kw::test::QueueClick(viewport, viewport->mapFrom(list_, list_->ItemRect(other).center()));
      if (cancel) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    give();
    return shown;
  }
  // Lets the event loop run until the view has nothing left to fill (bounded: a fill that never
  // ends fails the test).
  static void Settle() {
    for (int turn = 0; turn < 1000; ++turn) QCoreApplication::processEvents();
  }
  bool Partial() const { return !tab_->MlRichEdit->Text().contains(QStringLiteral("Clause 2999")); }

  controls::TDBListView* list_ = nullptr;
  int contract_ = 0;
  QString whole_;  // the long message's view text
};

// Selecting a row holds nothing: the start of the message shows at once and the rest comes from the
// event loop. A selection of another row meanwhile shows that message whole and nothing more of the
// first comes in after it.
TEST_F(ViewFillTest, TheViewFillsFromTheEventLoopAndANewSelectionStopsTheFill) {
  ClickRow(contract_);
  ASSERT_TRUE(tab_->MlRichEdit->Text().contains(QStringLiteral("Clause 0 of the contract stands.")));
  ASSERT_TRUE(Partial()) << "the whole message was put in at once";
  ClickRow(1 - contract_);
  const QString offer = tab_->MlRichEdit->Text();
  EXPECT_TRUE(offer.endsWith(QStringLiteral("\r\n\r\ncheap"))) << offer.toStdString();
  EXPECT_FALSE(offer.contains(QStringLiteral("Clause")));
  Settle();
  EXPECT_EQ(tab_->MlRichEdit->Text(), offer);

  // Let be, the view comes to the whole message, as it was shown at once before, from its start.
  ClickRow(contract_);
  Settle();
  EXPECT_EQ(tab_->MlRichEdit->Text(), whole_);
  EXPECT_EQ(tab_->MlRichEdit->textCursor().position(), 0);
  EXPECT_EQ(tab_->MlRichEdit->verticalScrollBar()->value(), 0);
}

// Big View, Select All and Copy, and Print given while the view fills act on the whole message.
TEST_F(ViewFillTest, BigViewCopyAndPrintDuringAFillTakeTheWholeMessage) {
  ClickRow(contract_);
  ASSERT_TRUE(Partial());
  QString big;
  dialogs_.OnModal([&](QDialog& dialog) {
    auto* editor = dialog.findChild<richedit::TRichEdit*>(QStringLiteral("MlBvRichEdit"));
    EXPECT_FALSE(editor->Text().contains(QStringLiteral("Clause 2999"))) << "the big view fills in pieces too";
    Settle();
    big = editor->Text();
    return static_cast<int>(ui::mrCancel);
  });
  tab_->MlMenu->actions()[0]->trigger();
  EXPECT_EQ(big, whole_);

  ClickRow(1 - contract_);
  ClickRow(contract_);
  ASSERT_TRUE(Partial());
  tab_->MlMenu->actions()[3]->trigger();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("Clause 0 of the contract stands.")));
  EXPECT_TRUE(copied.contains(QStringLiteral("Clause 2999 of the contract stands.")));

  ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("pdftotext"))) << "poppler-utils is needed";
  qputenv("KW_PRINT_TO_PDF", dir_.filePath(QStringLiteral("printed.pdf")).toUtf8());
  const auto unset = qScopeGuard([] { qunsetenv("KW_PRINT_TO_PDF"); });
  delete kw::print::Printer();  // made anew, to print to the file
  ClickRow(1 - contract_);
  ClickRow(contract_);
  ASSERT_TRUE(Partial());
  kw::test::QueueClick(tab_->MlBtnPrint);
  kw::test::DeliverQueuedInput();
  const QStringList pages = kw::test::PdfPageTexts(dir_.filePath(QStringLiteral("printed.pdf")));
  ASSERT_FALSE(pages.isEmpty());
  EXPECT_TRUE(pages.last().contains(QStringLiteral("Clause 2999 of the contract stands.")));
}

// A long message prints with its pages counted in a window whose Cancel abandons the job: no file
// is left, and a row clicked meanwhile is never shown after. Left to run, every page is printed.
TEST_F(ViewFillTest, PrintCountsItsPagesAndCancelLeavesNoFile) {
  ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("pdftotext"))) << "poppler-utils is needed";
  const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  const auto unset = qScopeGuard([] { qunsetenv("KW_PRINT_TO_PDF"); });
  delete kw::print::Printer();  // made anew, to print to the file
  ClickRow(contract_);
  Settle();
  QString shown;
  {
    kw::test::TOnShown cancel("QDialog", [&](QWidget& window) {
      if (window.objectName() != QStringLiteral("PrintProgress")) return;
      shown = window.findChild<QLabel*>()->text();
      QWidget* viewport = list_->View()->viewport();
      kw::test::QueueClick(viewport, viewport->mapFrom(list_, list_->ItemRect(1 - contract_).center()));
      kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    kw::test::QueueClick(tab_->MlBtnPrint);
    kw::test::DeliverQueuedInput();
  }
  EXPECT_EQ(shown, QStringLiteral("Printing page 20"));
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_EQ(tab_->MlRichEdit->Text(), whole_);

  kw::test::QueueClick(tab_->MlBtnPrint);
  kw::test::DeliverQueuedInput();
  const QStringList pages = kw::test::PdfPageTexts(pdf);
  ASSERT_GT(pages.size(), 20);
  EXPECT_TRUE(pages.last().contains(QStringLiteral("Clause 2999 of the contract stands.")));
}

// Select All given while the view fills picks the whole message: copied at once it holds all of
// it, not the part shown so far.
TEST_F(ViewFillTest, SelectAllMadeDuringAFillCopiesTheWholeMessage) {
  ClickRow(contract_);
  ASSERT_TRUE(Partial());
  QApplication::clipboard()->clear();
  kw::test::QueueClick(tab_->MlRichEdit->viewport());
  kw::test::QueueKey(tab_->MlRichEdit, Qt::Key_A, Qt::ControlModifier);
  kw::test::QueueKey(tab_->MlRichEdit, Qt::Key_C, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("From:"))) << copied.left(200).toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("Clause 2999 of the contract stands."))) << copied.right(200).toStdString();
}

// Select All and Copy given while a long message fills the view puts the rest in behind a window
// that takes Cancel: then nothing is copied, a row clicked meanwhile is never shown after and the
// fill goes on. Left to run, the whole message is copied.
TEST_F(ViewFillTest, CopyingALongMessageDuringItsFillShowsHowFarAndTakesCancel) {
  AddStatute("law@x.test", "Statute");
  SelectFolder(QStringLiteral("InBox"));
  const int statute = RowOf(QStringLiteral("Statute")), offer = RowOf(QStringLiteral("Offer"));
  const QString last = QStringLiteral("Article 29999 of the large statute applies.");
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "left to run");
    ClickRow(offer);
    ClickRow(statute);
    WaitForMessageRead();
    ASSERT_FALSE(tab_->MlRichEdit->Text().contains(last)) << "the view filled at once";
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const QString shown = GivenBehindTheViewsWindow(offer, cancel, [&] { tab_->MlMenu->actions()[3]->trigger(); });
    EXPECT_THAT(shown.toStdString(), testing::StartsWith("Showing the message: "));
    EXPECT_EQ(QApplication::clipboard()->text() == QStringLiteral("before"), cancel);
    if (!cancel) EXPECT_TRUE(QApplication::clipboard()->text().endsWith(last));
    Settle();
    EXPECT_TRUE(tab_->MlRichEdit->Text().startsWith(QStringLiteral("From:  \t\tlaw@x.test")));
    EXPECT_TRUE(tab_->MlRichEdit->Text().endsWith(last));
  }
}

// Selecting to the end of a long message still filling the view, by Ctrl+A or by Shift and a
// click on its last line, takes the rest in as the menu's Select All and Copy does: behind the
// window with Cancel (once the button is up), a row clicked meanwhile never shown after, never all
// at once. Cancel drops Ctrl+A and the fill goes on; left to run, the selection reaches the end.
TEST_F(ViewFillTest, SelectingToTheEndDuringAFillTakesTheRestInBehindTheWindow) {
  AddStatute("law@x.test", "Statute");
  SelectFolder(QStringLiteral("InBox"));
  const int statute = RowOf(QStringLiteral("Statute")), offer = RowOf(QStringLiteral("Offer"));
  const QString first = QStringLiteral("From:  \t\tlaw@x.test");
  const QString last = QStringLiteral("Article 29999 of the large statute applies.");
  richedit::TRichEdit* view = tab_->MlRichEdit;
  const struct {
    const char* name;
    std::function<void()> select;
    bool cancelSelectsNothing;
  } ways[] = {
      {"Ctrl+A",
       [&] {
         kw::test::QueueClick(view->viewport());
         kw::test::DeliverQueuedInput();
         kw::test::QueueKey(view, Qt::Key_A, Qt::ControlModifier);
         kw::test::DeliverQueuedInput();
       },
       true},
      {"Shift and a click on the last line",
       [&] {
         view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
         QWidget* viewport = view->viewport();
         QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(viewport->width() - 4, viewport->height() - 4));
         Settle();
       },
       false},
  };
  for (const auto& way : ways) {
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (cancel ? ", Cancel" : ", left to run"));
      ClickRow(offer);
      ClickRow(statute);
      WaitForMessageRead();
      ASSERT_FALSE(view->Text().contains(last)) << "the view filled at once";
      const QString shown = GivenBehindTheViewsWindow(offer, cancel, way.select);
      EXPECT_THAT(shown.toStdString(), testing::StartsWith("Showing the message: "));
      const QString picked = view->SelText();
      if (cancel && way.cancelSelectsNothing) EXPECT_TRUE(picked.isEmpty()) << picked.left(200).toStdString();
      if (!cancel) {
        EXPECT_TRUE(picked.startsWith(first)) << picked.left(200).toStdString();
        EXPECT_TRUE(picked.endsWith(last)) << picked.right(200).toStdString();
      }
      Settle();
      EXPECT_TRUE(view->Text().startsWith(first));
      EXPECT_TRUE(view->Text().endsWith(last));
    }
  }
}

// A large message is read off the window's thread: the click returns before it is read, the view
// and its buttons wait meanwhile, and then it shows whole. A row clicked during the read shows its
// message, and the read one never comes in after it.
TEST_F(ViewFillTest, ALargeMessageIsReadWhileTheWindowGoesOn) {
  AddStatute("law@x.test", "Statute");
  AddStatute("code@x.test", "Code");
  SelectFolder(QStringLiteral("InBox"));
  const int statute = RowOf(QStringLiteral("Statute")), code = RowOf(QStringLiteral("Code")), offer = RowOf(QStringLiteral("Offer"));
  ASSERT_EQ(list_->ItemCount(), 4);
  ASSERT_LT(std::max({statute, code, offer}), 4);
  ClickRow(offer);
  ClickRow(statute);
  EXPECT_TRUE(tab_->MessageReading());
  EXPECT_TRUE(tab_->MlRichEdit->Text().isEmpty()) << "nothing of the last message";
  EXPECT_FALSE(tab_->MlBtnPrint->isEnabled());
  EXPECT_FALSE(tab_->MlBtnReply->isEnabled());
  WaitForMessageRead();
  Settle();
  const QString view = tab_->MlRichEdit->Text();
  EXPECT_TRUE(view.startsWith(QStringLiteral("From:  \t\tlaw@x.test"))) << view.left(100).toStdString();
  EXPECT_TRUE(view.endsWith(QStringLiteral("Article 29999 of the large statute applies.")));
  EXPECT_TRUE(tab_->MlBtnPrint->isEnabled());
  EXPECT_TRUE(tab_->MlBtnReply->isEnabled());

  // Statute's read is dropped by a click on Offer; Code's waits for it to end, and then shows.
  bool statuteShown = false;
  QObject::connect(tab_->MlRichEdit->document(), &QTextDocument::contentsChanged, tab_->MlRichEdit, [&] {
    statuteShown = statuteShown || tab_->MlRichEdit->document()->firstBlock().text().contains(QStringLiteral("law@x.test"));
  });
  ClickRow(offer);
  ClickRow(statute);
  ASSERT_TRUE(tab_->MessageReading());
  ClickRow(offer);
  EXPECT_FALSE(tab_->MessageReading());
  EXPECT_TRUE(tab_->MlRichEdit->Text().endsWith(QStringLiteral("\r\n\r\ncheap")));
  ClickRow(code);
  WaitForMessageRead();
  Settle();
  EXPECT_TRUE(tab_->MlRichEdit->Text().startsWith(QStringLiteral("From:  \t\tcode@x.test")));
  EXPECT_FALSE(statuteShown) << "a dropped read came in";
}

// Big View and Select All and Copy picked from the view's menu while a large message is read give
// no empty big view and leave the clipboard alone; once it is read they take the whole message.
TEST_F(ViewFillTest, BigViewAndCopyWaitForALargeMessagesRead) {
  AddStatute("law@x.test", "Statute");
  SelectFolder(QStringLiteral("InBox"));
  const int row = RowOf(QStringLiteral("Statute"));
  ASSERT_LT(row, list_->ItemCount());
  QMenu& menu = *tab_->MlMenu;
  const auto pick = [&](int action) {
    menu.popup(tab_->MlRichEdit->mapToGlobal(QPoint(10, 10)));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions()[action]).center());
    menu.hide();
  };
  QStringList bigViews;
  dialogs_.OnModal([&](QDialog& dialog) {
    Settle();
    bigViews << dialog.findChild<richedit::TRichEdit*>(QStringLiteral("MlBvRichEdit"))->Text();
    return static_cast<int>(ui::mrCancel);
  });
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  ClickRow(row == 0 ? 1 : 0);
  ClickRow(row);
  ASSERT_TRUE(tab_->MessageReading());
  pick(0);
  pick(3);
  EXPECT_TRUE(bigViews.isEmpty()) << bigViews.value(0).left(100).toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
  WaitForMessageRead();
  pick(0);
  ASSERT_EQ(bigViews.size(), 1);
  EXPECT_TRUE(bigViews[0].endsWith(QStringLiteral("Article 29999 of the large statute applies.")));
  pick(3);
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Article 29999 of the large statute applies.")));
}

enum class TMessageAct { Reply, AddContact };

struct LargeActCase {
  const char* name;
  TMessageAct act;
  bool changed;  // the message file was written anew after the view read it
  bool cancel;   // the read's window is cancelled
  friend void PrintTo(const LargeActCase& c, std::ostream* os) { *os << c.name; }
};

class LargeMessageActTest : public ViewFillTest, public testing::WithParamInterface<LargeActCase> {};

INSTANTIATE_TEST_SUITE_P(
    Acts, LargeMessageActTest,
    testing::Values(LargeActCase{"ReplyToTheMessageShown", TMessageAct::Reply, false, false},
                    LargeActCase{"ReplyToAFileChanged", TMessageAct::Reply, true, false},
                    LargeActCase{"ReplyCancelled", TMessageAct::Reply, true, true},
                    LargeActCase{"AddTheSenderShown", TMessageAct::AddContact, false, false},
                    LargeActCase{"AddTheSenderOfAFileChanged", TMessageAct::AddContact, true, false},
                    LargeActCase{"AddCancelled", TMessageAct::AddContact, true, true}),
    [](const testing::TestParamInfo<LargeActCase>& info) { return std::string(info.param.name); });

// Reply and Add to contacts on a large message take the message the view read when its file is as
// it was then, reading nothing. A file written anew since is read again off the window's thread
// behind a window that takes Cancel: the window answers meanwhile, a click on another row given
// then is dropped, and the result is that of the file as it is now. Cancelled, nothing is made and
// the window takes input as before.
TEST_P(LargeMessageActTest, TakesTheFileAsItIsNowWithoutHoldingTheWindow) {
  const LargeActCase& c = GetParam();
  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  ReplySubject() = QStringLiteral("Re:  last");
  const int number = AddStatute("law@x.test", "Statute");
  SelectFolder(QStringLiteral("InBox"));
  const int row = RowOf(QStringLiteral("Statute")), offer = RowOf(QStringLiteral("Offer"));
  ASSERT_LT(std::max(row, offer), list_->ItemCount());
  ClickRow(offer);
  ClickRow(row);
  WaitForMessageRead();
  Settle();
  QByteArray expectedLine = "Article 29999 of the large statute applies.";
  QString sender = QStringLiteral("law@x.test");
  if (c.changed) {
    QByteArray body;
    for (int i = 0; i < 60000; ++i) body += "Clause " + QByteArray::number(i) + " of the amended statute applies.\r\n";
    QFile file(MessageFileName(number));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.write("From: heir@x.test\r\nSubject: Statute\r\nContent-Type: text/plain\r\n\r\n" + body) > 0);
    file.close();
    expectedLine = "Clause 59999 of the amended statute applies.";
    sender = QStringLiteral("heir@x.test");
  }
  QToolButton* button = c.act == TMessageAct::Reply ? tab_->MlBtnReply : tab_->MlBtnContBkAdd;
  int readWindows = 0;
  {
    const kw::test::TOnShown onRead("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("MessageReadProgress")) return;
      ++readWindows;
      EXPECT_EQ(window.windowTitle(), c.act == TMessageAct::Reply ? QStringLiteral("Reply") : QStringLiteral("Add to contacts"));
      EXPECT_TRUE(window.findChild<QLabel*>()->text().startsWith(QStringLiteral("Reading: ")));
      EXPECT_EQ(replyEditor_->GetTextLen(), 0) << "the message was read before the window answered";
      EXPECT_TRUE(addedContacts_.isEmpty());
      QWidget* viewport = list_->View()->viewport();
      kw::test::QueueClick(viewport, viewport->mapFrom(list_, list_->ItemRect(offer).center()));
      if (c.cancel) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    kw::test::QueueClick(button);
    kw::test::DeliverQueuedInput();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(readWindows, c.changed ? 1 : 0);
  EXPECT_EQ(email_.FieldByName(QStringLiteral("Subject")).AsString(), QStringLiteral("Statute")) << "a click given meanwhile came in";
  if (c.cancel) {
    EXPECT_EQ(replyEditor_->GetTextLen(), 0);
    EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  last"));
    EXPECT_EQ(droppedDocuments_, 0) << "no document was made";
    EXPECT_TRUE(addedContacts_.isEmpty());
    ClickRow(offer);
    EXPECT_TRUE(tab_->MlRichEdit->Text().endsWith(QStringLiteral("\r\n\r\ncheap"))) << "the list takes clicks again";
    return;
  }
  if (c.act == TMessageAct::Reply) {
    const QString text = replyEditor_->Text();
    EXPECT_TRUE(text.startsWith(sender + QStringLiteral("  wrote:\r\n> "))) << text.left(100).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("> ") + QString::fromLatin1(expectedLine) + QStringLiteral("\r\n")));
    EXPECT_EQ(text.contains(QStringLiteral("large statute")), !c.changed);
  } else {
    EXPECT_EQ(addedContacts_, QStringList{sender});
  }
}

// A message file that another program made a pipe or a link to a device is refused at once with
// the error box: the click neither waits for a writer nor reads without end, and the view and its
// buttons are not left on the message shown before.
TEST_F(ViewFillTest, AMessageFileThatIsNoOrdinaryFileIsRefused) {
  const int piped = AddMessage(QStringLiteral("InBox"), QStringLiteral("pipe@x.test"), QStringLiteral("Piped"),
                               Message("pipe@x.test", "Piped", "placeholder"));
  const int linked = AddMessage(QStringLiteral("InBox"), QStringLiteral("dev@x.test"), QStringLiteral("Linked"),
                                Message("dev@x.test", "Linked", "placeholder"));
  const QByteArray pipePath = QFile::encodeName(MessageFileName(piped));
  const QByteArray linkPath = QFile::encodeName(MessageFileName(linked));
  ASSERT_TRUE(QFile::remove(MessageFileName(piped)) && QFile::remove(MessageFileName(linked)));
  ASSERT_EQ(::mkfifo(pipePath.constData(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", linkPath.constData()), 0);
  // A writer waits on the pipe for a reader; the guard lets it go whatever the click did.
  std::thread writer([&] {
    const int fd = ::open(pipePath.constData(), O_WRONLY);
    if (fd < 0) return;
    const QByteArray text = Message("pipe@x.test", "Piped", "sent down the pipe");
    [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
    ::close(fd);
  });
  const auto release = qScopeGuard([&] {
    const int fd = ::open(pipePath.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (fd >= 0) ::close(fd);
  });
  SelectFolder(QStringLiteral("InBox"));
  const struct {
    QString subject;
    int number;
  } cases[] = {{QStringLiteral("Piped"), piped}, {QStringLiteral("Linked"), linked}};
  ASSERT_LT(RowOf(QStringLiteral("Offer")), list_->ItemCount());
  for (const auto& [subject, number] : cases) {
    SCOPED_TRACE(subject.toStdString());
    const int row = RowOf(subject);
    ASSERT_LT(row, list_->ItemCount());
    ClickRow(RowOf(QStringLiteral("Offer")));
    Settle();
    ASSERT_FALSE(tab_->MlRichEdit->Text().isEmpty());
    const qsizetype before = dialogs_.Messages().size();
    dialogs_.AnswerMessage(ui::mrOk);
    ClickRow(row);
    Settle();
    ASSERT_EQ(dialogs_.Messages().size(), before + 1);
    EXPECT_EQ(dialogs_.Messages().last(),
              QStringLiteral("Cannot open file \"%1\". it is not an ordinary file").arg(MessageFileName(number)));
    EXPECT_TRUE(tab_->MlRichEdit->Text().isEmpty()) << tab_->MlRichEdit->Text().left(100).toStdString();
    EXPECT_FALSE(tab_->MlBtnPrint->isEnabled());
    EXPECT_FALSE(tab_->MlBtnReply->isEnabled());
  }
}

// A message that is one paragraph of CJK without a blank, selected by a click on its row, shows
// whole in the view as lines of at most the longest, with the note; a quoting Reply quotes each of
// them after "> "; the message file stays as it was.
TEST_F(ViewFillTest, AOneParagraphMessageShowsWholeAsLinesOfTheLongest) {
  const QString paragraph = QStringLiteral("中文字符測試日本語").repeated(kMaxViewLineCharacters / 4);
  const QByteArray text = "From: li@x.test\r\nSubject: Paragraph\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\n" + paragraph.toUtf8() + "\r\nend\r\n";
  const int number = AddMessage(QStringLiteral("InBox"), QStringLiteral("li@x.test"), QStringLiteral("Paragraph"), text);
  SelectFolder(QStringLiteral("InBox"));
  int row = 0;
  while (row < list_->ItemCount() && list_->ItemText(row, 1) != QStringLiteral("Paragraph")) ++row;
  ASSERT_LT(row, list_->ItemCount());
  ClickRow(row == 0 ? 1 : 0);
  ClickRow(row);
  Settle();
  QStringList pieces;
  for (qsizetype from = 0; from < paragraph.size(); from += kMaxViewLineCharacters)
    pieces.append(paragraph.mid(from, kMaxViewLineCharacters));
  ASSERT_EQ(pieces.size(), 3);
  const QString view = tab_->MlRichEdit->Text();
  EXPECT_TRUE(view.contains(QStringLiteral("\r\n\r\n") + pieces.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nend\r\n\r\n[Some lines")))
      << view.left(200).toStdString();
  EXPECT_TRUE(view.endsWith(QStringLiteral("each is shown here as several lines. The whole message is kept in its mail file.]")));

  SetSetting(28, QStringLiteral("Yes"));
  replyEditor_->SetMaxLength(5000000);  // a document's
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_TRUE(replyEditor_->Text().startsWith(QStringLiteral("li@x.test  wrote:\r\n> ") + pieces.join(QStringLiteral("\r\n> ")) +
                                              QStringLiteral("\r\n> end\r\n")));
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(number)), text);
}

// A message of one line of letters that carry far more marks than are shown takes more bytes than a
// quote has room for, and more than is read while the window waits, yet what is shown of it fits:
// Reply to it as shown quotes every letter with its marks shown, and the line after it, with the
// marks note and no note of a cut. In a charset of a byte a mark (on a letter they do not make one
// of its own with) the line holds more characters than the room, though far fewer are shown.
struct MarksCase {
  const char* name;
  const char* charset;
  QByteArray letter;  // a letter and its marks in the charset
  int letters;
};

void PrintTo(const MarksCase& c, std::ostream* os) { *os << c.name; }

class QuoteOfMarksTest : public ViewFillTest, public testing::WithParamInterface<MarksCase> {};

TEST_P(QuoteOfMarksTest, AQuoteOfALineOfManyBytesButFewLettersShownIsWhole) {
  const MarksCase& c = GetParam();
  const QString kept = kw::text::DecodeCharset(c.letter, c.charset).left(1 + kMaxMarksInRow);
  const QByteArray text = "From: ma@x.test\r\nSubject: Marks\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" +
                          QByteArray(c.charset) + "\r\n\r\n" + c.letter.repeated(c.letters) + "\r\nend\r\n";
  ASSERT_GT(text.size(), kMaxViewCharacters);
  ASSERT_NO_FATAL_FAILURE(ShowAndQuote(text));
  const QString reply = replyEditor_->Text();
  const QString wrote = QStringLiteral("ma@x.test  wrote:\r\n");
  ASSERT_TRUE(reply.startsWith(wrote + QStringLiteral("> ") + kept.front())) << reply.left(100).toStdString();
  const qsizetype notes = reply.indexOf(QStringLiteral("\r\n\r\n["));
  ASSERT_GT(notes, 0);
  QStringList lines = reply.sliced(wrote.size(), notes - wrote.size()).split(QStringLiteral("\r\n"));
  // Compared whole, told by size: a line of the quote is megabytes.
  EXPECT_TRUE(lines.takeLast() == QStringLiteral("> end")) << "the line after the letters";
  QString shown;
  for (const QString& line : lines) {
    EXPECT_TRUE(line.startsWith(QStringLiteral("> ")));
    shown += line.mid(2);
  }
  EXPECT_TRUE(shown == kept.repeated(c.letters)) << shown.size() << " characters shown of " << kept.size() * c.letters;
  EXPECT_TRUE(reply.contains(QStringLiteral("the marks after the 30th are left out here")));
  EXPECT_FALSE(reply.contains(QStringLiteral("[This message is too long")));
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, QuoteOfMarksTest,
    testing::Values(MarksCase{"Utf8", "utf-8", (QStringLiteral("a") + QString(1000, QChar(u'\u0301'))).toUtf8(), 3000},
                    MarksCase{"Windows1258", "windows-1258", "b" + QByteArray(100, '\xEC'), 52000}),
    [](const auto& info) { return std::string(info.param.name); });

// A body of letters with far more marks than are shown, past what a view decodes while the window
// waits: the view and the quote show its start, whole letters each with the marks shown, and say
// both that the message is cut and that marks are left out.
TEST_F(ViewFillTest, ALongBodyOfLettersWithManyMarksIsShownCutWithItsNotes) {
  const QString letter = QStringLiteral("a") + QString(1000, QChar(u'\u0301'));
  const QString kept = letter.left(1 + kMaxMarksInRow);
  const QByteArray text = "From: ma@x.test\r\nSubject: Marks\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                          letter.toUtf8().repeated(14000) + "\r\nend\r\n";
  ASSERT_NO_FATAL_FAILURE(ShowAndQuote(text));

  const QString view = tab_->MlRichEdit->Text();
  const QString reply = replyEditor_->Text();
  for (const auto& [name, shownText, start, prefix] :
       {std::tuple{"view", view, view.indexOf(QStringLiteral("\r\n\r\n")) + 4, QString()},
        std::tuple{"reply", reply, reply.indexOf(QStringLiteral("\r\n")) + 2, QStringLiteral("> ")}}) {
    SCOPED_TRACE(name);
    const qsizetype notes = shownText.indexOf(QStringLiteral("\r\n\r\n["), start);
    ASSERT_GT(notes, start);
    // The one line of letters is shown as lines of the longest.
    QString shown;
    for (const QString& line : shownText.sliced(start, notes - start).split(QStringLiteral("\r\n"))) {
      EXPECT_TRUE(line.startsWith(prefix));
      shown += line.mid(prefix.size());
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("end"))) << "the line after the letters";
    const qsizetype letters = shown.size() / kept.size();
    EXPECT_GT(letters, 0);
    EXPECT_LT(letters, 14000);
    EXPECT_TRUE(shown == kept.repeated(letters)) << shown.size() << " characters";
    EXPECT_TRUE(shownText.contains(QStringLiteral("[This message is too long to be shown whole")));
    EXPECT_TRUE(shownText.contains(QStringLiteral("the marks after the 30th are left out here")));
  }
}

// A pasted text filed in InBox as a message from the address chosen, to the user's own address.
TEST_F(EmailTabTest, AddEmailFilesThePastedTextInTheInBox) {
  Sql(QStringLiteral("INSERT INTO contacts (LastName, EMailAddress) VALUES ('Zed', 'zed@x.test'), ('Amy', 'amy@x.test'), ('No', NULL)"));
  SetSetting(13, QStringLiteral("me@home.test"));
  QApplication::clipboard()->setText(QStringLiteral("first line\nsecond line"));
  dialogs_.OnModal([](QDialog& dialog) {
    auto* from = dialog.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"));
    EXPECT_EQ(from->count(), 2);
    EXPECT_EQ(from->itemText(0), QStringLiteral("amy@x.test"));
    EXPECT_TRUE(from->currentText().isEmpty());
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
    EXPECT_FALSE(ok->isEnabled()) << "OK waits for a paste";
    from->setEditText(QStringLiteral("zed@x.test"));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("EditSubject")), QStringLiteral("Pasted"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnPaste")), Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog.result();
  });
  tab_->BtnAddEmailClick();
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("Email created in InBox!")});
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory, SenderAddress, Subject FROM email")), QStringLiteral("InBox|zed@x.test|Pasted"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("1"));
  TmsMessage stored;
  stored.LoadFromFile(MessageFileName(Sql(QStringLiteral("SELECT RecordNum FROM email")).toInt()));
  EXPECT_EQ(stored.Sender().Address(), QByteArray("zed@x.test"));
  ASSERT_EQ(stored.Recipients().Count(), 1);
  EXPECT_EQ(stored.Recipients().Items(0).Address(), QByteArray("me@home.test"));
  EXPECT_EQ(stored.Body().mid(0, 2), (TStrings{"first line", "second line"}));
}

// A message typed by hand, with no paste, can be filed as well: OK follows the text.
TEST_F(EmailTabTest, AddEmailFilesATypedMessage) {
  SetSetting(13, QStringLiteral("me@home.test"));
  bool okAtStart = true;
  dialogs_.OnModal([&](QDialog& dialog) {
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
    okAtStart = ok->isEnabled();
    dialog.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"))->setEditText(QStringLiteral("zed@x.test"));
    QTest::keyClicks(dialog.findChild<QTextEdit*>(QStringLiteral("RichEdit")), QStringLiteral("typed by hand"));
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog.result();
  });
  dialogs_.AnswerMessage(mrOk);
  tab_->BtnAddEmailClick();
  EXPECT_FALSE(okAtStart);
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("Email created in InBox!")});
  TmsMessage stored;
  stored.LoadFromFile(MessageFileName(Sql(QStringLiteral("SELECT RecordNum FROM email")).toInt()));
  EXPECT_EQ(stored.Body().value(0), "typed by hand");
}

// The name of the next message number taken by an entry the store did not make (a link to a file
// gone, a pipe, a folder): the message filed goes under the next free name, shows and is kept, and
// the entry is left as it was.
TEST_F(EmailTabTest, AddEmailPassesOverANameTakenByAnEntryOfAnyKind) {
  SetSetting(13, QStringLiteral("me@home.test"));
  const QString taken = MessageFileName(1);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(taken).path()));
  const std::pair<const char*, std::function<bool()>> kinds[] = {
      {"a link to a file gone", [&] { return QFile::link(taken + QStringLiteral(".gone"), taken); }},
      {"a pipe", [&] { return ::mkfifo(QFile::encodeName(taken).constData(), 0600) == 0; }},
      {"a folder", [&] { return QDir().mkdir(taken); }},
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    Sql(QStringLiteral("DELETE FROM email"));
    SetSetting(29, QStringLiteral("0"));
    ASSERT_TRUE(make());
    dialogs_.OnModal([&](QDialog& dialog) {
      dialog.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"))->setEditText(QStringLiteral("zed@x.test"));
      QTest::keyClicks(dialog.findChild<QTextEdit*>(QStringLiteral("RichEdit")), QStringLiteral("typed by hand"));
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
      return dialog.result();
    });
    dialogs_.AnswerMessage(mrOk);
    QTest::mouseClick(tab_->BtnAddEmail, Qt::LeftButton);
    const int number = Sql(QStringLiteral("SELECT RecordNum FROM email")).toInt();
    EXPECT_NE(number, 1);
    TmsMessage stored;
    stored.LoadFromFile(MessageFileName(number));
    EXPECT_EQ(stored.Body().value(0), "typed by hand");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab_->MlRichEdit->Text().contains(QStringLiteral("typed by hand")); }))
        << tab_->MlRichEdit->Text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(UnfinishedFileName(number))) << "the file never took its name";
    const QFileInfo entry(taken);
    EXPECT_TRUE(entry.isSymLink() || entry.exists()) << "the entry is gone";
    for (const QFileInfo& file : QDir(QFileInfo(taken).path()).entryInfoList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot))
      if (file.fileName() != QFileInfo(taken).fileName()) QFile::remove(file.filePath());
    if (entry.isDir() && !entry.isSymLink()) QDir().rmdir(taken);
    else QFile::remove(taken);
  }
}

// What was typed and pasted is filed whole, as UTF-8 that python's email package reads back, with a
// Date and a Message-ID.
TEST_F(EmailTabTest, AddEmailFilesTextInEveryLanguageWhole) {
  SetSetting(13, QStringLiteral("me@home.test"));
  const QString subject = QStringLiteral("Грüße aus Köln – €100");
  const QString body = QStringLiteral("Привет, Καλημέρα, 你好，こんにちは 🎉\nDanke schön");
  QApplication::clipboard()->setText(body);
  dialogs_.OnModal([&](QDialog& dialog) {
    dialog.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"))->setEditText(QStringLiteral("zed@x.test"));
    dialog.findChild<QLineEdit*>(QStringLiteral("EditSubject"))->setText(subject);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnPaste")), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    return dialog.result();
  });
  dialogs_.AnswerMessage(mrOk);
  tab_->BtnAddEmailClick();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email")), subject);
  const QString file = MessageFileName(Sql(QStringLiteral("SELECT RecordNum FROM email")).toInt());
  const auto read = kw::test::RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), file});
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  const QJsonObject text = QJsonDocument::fromJson(read.out).object()["text"].toObject();
  EXPECT_EQ(text["subject"].toString(), subject);
  EXPECT_EQ(text["body"].toString(), body + '\n');
  EXPECT_EQ(text["date"].toString(),
            Sql(QStringLiteral("SELECT MailDate || 'T' || MailTime || '+00:00' FROM email")));
  EXPECT_TRUE(text["message_id"].toString().endsWith(QStringLiteral("@x.test>")));
  // The tab shows it as it was typed.
  EXPECT_THAT(tab_->MlRichEdit->Text().toStdString(), testing::HasSubstr(("Subject:\t\t" + subject).toStdString()));
  EXPECT_THAT(tab_->MlRichEdit->Text().toStdString(), testing::HasSubstr(body.section('\n', 0, 0).toStdString()));
}

// A paste of megabytes goes in behind a window that takes Cancel, as in Words: a key typed meanwhile
// is dropped, Cancel leaves the text as it was, and let through the whole text is in.
TEST_F(EmailTabTest, AddEmailPasteOfALongTextGoesBehindTheWindow) {
  QString pasted;
  for (int n = 0; pasted.size() < (2 << 20); ++n) pasted += QStringLiteral("Line %1 of a pasted message\n").arg(n);
  QApplication::clipboard()->setText(pasted);
  bool cancel = true;
  int shown = 0;
  kw::richedit::TRichEdit* editor = nullptr;
  const kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
    if (window.objectName() != QLatin1String("PasteProgress")) return;
    ++shown;
    kw::test::QueueKey(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    if (cancel) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
  });
  QString afterCancel, afterPaste;
  dialogs_.OnModal([&](QDialog& dialog) {
    editor = dialog.findChild<kw::richedit::TRichEdit*>(QStringLiteral("RichEdit"));
    auto* paste = dialog.findChild<QPushButton*>(QStringLiteral("BtnPaste"));
    QTest::mouseClick(paste, Qt::LeftButton);
    afterCancel = editor->toPlainText();
    cancel = false;
    QTest::mouseClick(paste, Qt::LeftButton);
    afterPaste = editor->toPlainText();
    return int(kw::ui::mrCancel);
  });
  tab_->BtnAddEmailClick();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(afterCancel, QString());
  EXPECT_EQ(afterPaste, pasted);
}

// In the real dialog, with its real box: OK files the message, and once the box is answered the
// InBox shows it and counts it.
TEST_F(EmailTabTest, AddEmailInTheRealDialogShowsTheMessageInTheInBox) {
  SetSetting(13, QStringLiteral("me@home.test"));
  SelectFolder(QStringLiteral("InBox"));
  ASSERT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("0"));
  QApplication::clipboard()->setText(QStringLiteral("pasted line"));
  ui::DialogService* const scripted = ui::InstallDialogService(nullptr);
  const auto restore = qScopeGuard([&] { ui::InstallDialogService(scripted); });
  QStringList shown;
  const kw::test::TOnShown answer("QDialog", [&](QWidget& window) {
    shown << window.objectName();
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      shown.last() = box->text();
      kw::test::QueueClick(box->button(QMessageBox::Ok));
      return;
    }
    window.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"))->setEditText(QStringLiteral("zed@x.test"));
    // A click given while the paste goes in is dropped: OK comes after it.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BtnPaste")), Qt::LeftButton);
    kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnOK")));
  });
  kw::test::QueueClick(tab_->BtnAddEmail);
  kw::test::DeliverQueuedInput();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  WaitForMessageRead();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("AddEmailForm"), QStringLiteral("Email created in InBox!")}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT SenderAddress FROM email")), QStringLiteral("zed@x.test"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("1"));
  EXPECT_THAT(tab_->MlRichEdit->Text().toStdString(), testing::HasSubstr("pasted line"));
  EXPECT_TRUE(tab_->MlBtnReply->isEnabled());
}

TEST_F(EmailTabTest, DomainButtonListsTheGenericAndCountryCodes) {
  ASSERT_TRUE(tab_->BtnEmailDomain->isEnabled());
  QList<QStringList> rows;
  dialogs_.OnModal([&rows](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  Internet Domain Codes"));
    const auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LvDomains"));
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows.append({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)});
    return static_cast<int>(mrOk);
  });
  QTest::mouseClick(tab_->BtnEmailDomain, Qt::LeftButton);
  ASSERT_EQ(rows.size(), 252);
  EXPECT_EQ(rows[0], (QStringList{"arpa", "Old-style Arpanet"}));
  EXPECT_EQ(rows[1], (QStringList{"com", "Commercial, mainly US"}));
  EXPECT_EQ(rows[8], (QStringList{"org", "Non-profit organizations"}));
  EXPECT_EQ(rows[9], (QStringList{"", ""}));
  EXPECT_EQ(rows[10], (QStringList{"ad", "Andorra"}));
  EXPECT_EQ(rows[251], (QStringList{"zw", "Zimbabwe"}));
  for (int i = 10; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0].size(), 2) << i;
    EXPECT_FALSE(rows[i][1].isEmpty()) << rows[i][0].toStdString();
    if (i > 10) EXPECT_LT(rows[i - 1][0].toLower(), rows[i][0].toLower());
  }
}

}  // namespace
}  // namespace kw::mail::test
