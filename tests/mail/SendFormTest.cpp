// The send window against aiosmtpd: the recorded message read by python's email package, the zipped
// attachments tested by unzip and python's zipfile, the stored row and file, the document untouched.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QTableView>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include "mail/MailStore.h"
#include "mail/ui/MailSendFrm.h"
#include "mail/ui/MlSendSelectFrm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/files/TempFiles.h"
#include "tests/support/QueuedInput.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/mail/Peers.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::ReadFile;
using kw::test::RunProgram;
using kw::test::WriteFile;

class SendFormTest : public MailTabFixture {
 protected:
  void SetUp() override {
    MailTabFixture::SetUp();
    ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("unzip"))) << "Info-ZIP unzip is missing";
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("SigFiles")));
    signature_ = dir_.filePath(QStringLiteral("SigFiles/short.sig"));
    WriteFile(signature_, "-- \r\nAnn Smith\r\n");
    SetSetting(13, QStringLiteral("ann@example.org"));
    SetSetting(14, signature_);
    document_.SetPlainText(false);
    document_.setHtml(QStringLiteral("<p><b>Dear Bob,</b></p><p>the plans follow.</p>"));
    before_ = document_.toHtml();
    for (int n = 1; n <= 3; ++n) {
      files_.append(dir_.filePath(QStringLiteral("part%1.dat").arg(n)));
      QByteArray data;
      for (int i = 0; i < 4000 * n; ++i) data.append(char((i * 7 + n) % 251));
      WriteFile(files_.last(), data);
    }
  }

  void AddAccount(const QString& server) {
    accounts_.Append();
    accounts_.FieldByName(QStringLiteral("SmtpServer")).SetAsString(server);
    accounts_.FieldByName(QStringLiteral("SmtpUserName")).SetAsString(QStringLiteral("ann"));
    accounts_.Post();
  }

  // A window with the three files attached, zipped under a password, and a copy recipient.
  std::unique_ptr<TMailSendForm> Compose(const QString& to) {
    auto form = std::make_unique<TMailSendForm>(*data_, document_, window_.get());
    form->FormShow();
    form->MlSendEditTo->setText(to);
    form->MlSendEditSubject->setText(QStringLiteral("Plans"));
    form->MlSendListBoxCc->addItem(QStringLiteral("carol@example.org"));
    dialogs_.ChooseFile(files_);
    form->MlSendBtnAttachFilesClick();
    form->CkBxZipAtchs->setChecked(true);
    form->EditZipPassword->setText(QStringLiteral("s3cret pw"));
    return form;
  }

  // A shown window to one recipient with the one file `file` attached as it is, not zipped.
  std::unique_ptr<TMailSendForm> ComposeWithFile(const QString& file) {
    auto form = std::make_unique<TMailSendForm>(*data_, document_, window_.get());
    form->FormShow();
    form->MlSendEditTo->setText(QStringLiteral("bob@example.org"));
    dialogs_.ChooseFile(QStringList{file});
    form->MlSendBtnAttachFilesClick();
    form->CkBxZipAtchs->setChecked(false);
    form->show();
    return form;
  }

  // What python's email package makes of the attachments of the message `sent`: "same" when they
  // are `files`, by name and bytes, in order; else its complaint.
  QByteArray AttachedFilesRead(const QByteArray& sent, const QStringList& files) const {
    const QString path = dir_.filePath(QStringLiteral("sent.eml"));
    WriteFile(path, sent);
    const auto read = RunProgram(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("import sys, os, email\n"
                                   "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                                   "parts = [p for p in m.walk() if p.get_filename()]\n"
                                   "files = sys.argv[2:]\n"
                                   "assert [p.get_filename() for p in parts] == [os.path.basename(f) for f in files], parts\n"
                                   "for p, f in zip(parts, files):\n"
                                   "  assert p.get_payload(decode=True) == open(f, 'rb').read(), f\n"
                                   "print('same')\n"),
                    path} + files);
    return read.out.trimmed() == "same" ? read.out.trimmed() : read.err;
  }

  // What python makes of the message `sent`: "same" when its one attachment is a Zip file holding
  // `files`, by name and bytes; else its complaint.
  QByteArray ZippedFilesRead(const QByteArray& sent, const QStringList& files) const {
    const QString path = dir_.filePath(QStringLiteral("sent.eml"));
    WriteFile(path, sent);
    const auto read = RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), path});
    const QJsonArray attachments = QJsonDocument::fromJson(read.out).object()["attachments"].toArray();
    if (attachments.size() != 1) return "attachments: " + QByteArray::number(attachments.size());
    const QString zip = dir_.filePath(QStringLiteral("got.zip"));
    WriteFile(zip, QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()));
    const auto unpacked = RunProgram(QStringLiteral("/usr/bin/python3"),
                                     QStringList{QStringLiteral("-c"),
                                                 QStringLiteral("import sys,zipfile,os\n"
                                                                "z=zipfile.ZipFile(sys.argv[1])\n"
                                                                "assert sorted(z.namelist()) == sorted(os.path.basename(p) for p in sys.argv[2:]), z.namelist()\n"
                                                                "for p in sys.argv[2:]:\n"
                                                                "  assert z.read(os.path.basename(p)) == open(p,'rb').read(), p\n"
                                                                "print('same')\n"),
                                                 zip} + files);
    return unpacked.exitCode == 0 ? unpacked.out.trimmed() : unpacked.out + unpacked.err;
  }

  // Clicks Send while another program replaces every file it finds in the temporary folder, and in
  // the folders in it, by a link to a file of the user's, which stays as it was.
  void SendSwappingTheTemporaryFolder(TMailSendForm& form) {
    const QString victim = dir_.filePath(QStringLiteral("notes.txt"));
    WriteFile(victim, "the user's own notes\r\n");
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&victim] {
      for (QDirIterator it(kw::files::PrivateTempFolder(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
           it.hasNext();) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink() && QFile::remove(path)) QFile::link(victim, path);
      }
    });
    other.start(0);
    dialogs_.AnswerMessage(ui::mrOk);
    kw::test::QueueClick(form.MlSendBtnOk);
    kw::test::DeliverQueuedInput();
    other.stop();
    EXPECT_EQ(ReadFile(victim), "the user's own notes\r\n");
  }

  // Send clicked as the user does, the Zip file named and the message that follows answered.
  void SendZippedAs(TMailSendForm& form, const QString& name) {
    form.show();
    AnswerTyped(name);
    dialogs_.AnswerMessage(ui::mrOk);
    kw::test::QueueClick(form.MlSendBtnOk);
    kw::test::DeliverQueuedInput();
  }

  // Send clicked as the user does on the shown window, the message that follows answered.
  void ClickSend(TMailSendForm& form) {
    form.show();
    dialogs_.AnswerMessage(ui::mrOk);
    kw::test::QueueClick(form.MlSendBtnOk);
    kw::test::DeliverQueuedInput();
  }

  QStringList ZipFolders() const {
    return QDir(kw::files::OwnWorkFolder()).entryList({QStringLiteral("mailzip-*")}, QDir::AllEntries | QDir::Hidden);
  }

  words::TkwRichEdit document_;
  QString before_, signature_;
  QStringList files_;
};

TEST_F(SendFormTest, SendsZippedAttachmentsAndStoresWhatWentOut) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  EXPECT_EQ(form->CmBxSigfile->currentText(), signature_);
  EXPECT_EQ(form->CmBxFrom->currentText(), QStringLiteral("ann@example.org"));
  AnswerTyped(QStringLiteral("plans.txt"));
  dialogs_.AnswerMessage(ui::mrOk);
  form->MlSendBtnOkClick();
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  EXPECT_EQ(form->result(), ui::mrOk);
  EXPECT_EQ(form->MlSendStatusBar->text(), QStringLiteral("E-Mail has been sent!"));
  EXPECT_EQ(form->MlSendProgressBar->value(), 100);
  EXPECT_EQ(document_.toHtml(), before_);
  EXPECT_TRUE(ZipFolders().isEmpty());

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].mailFrom, "ann@example.org");
  EXPECT_THAT(records[0].recipients, testing::UnorderedElementsAre("bob@example.org", "carol@example.org"));
  const QString path = dir_.filePath(QStringLiteral("sent.eml"));
  WriteFile(path, records[0].data);
  const auto read = RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), path});
  const QJsonObject mail = QJsonDocument::fromJson(read.out).object();
  EXPECT_EQ(QByteArray::fromBase64(mail["subject"].toString().toLatin1()), "Plans");
  EXPECT_EQ(mail["cc"].toArray()[0].toArray()[1].toString(), QStringLiteral("carol@example.org"));
  QByteArray body = QByteArray::fromBase64(mail["body"].toString().toLatin1());
  EXPECT_TRUE(body.replace("\r\n", "\n").startsWith("Dear Bob,\nthe plans follow.\n\n-- \nAnn Smith\n")) << body.toStdString();
  const QJsonArray attachments = mail["attachments"].toArray();
  ASSERT_EQ(attachments.size(), 1);
  EXPECT_EQ(attachments[0].toObject()["name"].toString(), QStringLiteral("plans.zip"));
  const QString zip = dir_.filePath(QStringLiteral("got.zip"));
  WriteFile(zip, QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()));
  const auto tested = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("s3cret pw"),
                                                           QStringLiteral("-t"), zip});
  EXPECT_EQ(tested.exitCode, 0) << (tested.out + tested.err).toStdString();
  const auto unpacked = RunProgram(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys,zipfile,os\n"
                      "z=zipfile.ZipFile(sys.argv[1]); z.setpassword(b's3cret pw')\n"
                      "for p in sys.argv[2:]:\n"
                      "  assert z.read(os.path.basename(p)) == open(p,'rb').read(), p\n"
                      "assert len(z.namelist()) == 3\n"
                      "assert all(i.flag_bits & 1 for i in z.infolist())\n"),
       zip, files_[0], files_[1], files_[2]});
  EXPECT_EQ(unpacked.exitCode, 0) << (unpacked.out + unpacked.err).toStdString();

  EXPECT_EQ(Sql(QStringLiteral("select MailCategory, SenderAddress, Subject from email")),
            QStringLiteral("Sent|bob@example.org|Plans"));
  const QStringList stored = MailFiles();
  ASSERT_EQ(stored.size(), 1);
  QByteArray storedText = ReadFile(dir_.filePath(QStringLiteral("Mail/") + stored[0]));
  QByteArray sentText = records[0].data;
  EXPECT_EQ(storedText.replace("\r\n", "\n").trimmed(), sentText.replace("\r\n", "\n").trimmed());
}

// A large attachment goes out through the Send button to aiosmtpd and is stored, and python's email
// package finds the very bytes of the file in what the server received. Read, encoded, sent and
// stored, the attachment is held once: no copy of it or of the composed text is made on the way.
TEST_F(SendFormTest, ALargeAttachmentGoesOutWholeAndIsHeldOnce) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  constexpr qsizetype kSize = 16 << 20;  // its base64 text within aiosmtpd's 32 MiB a message
  QByteArray data(kSize, Qt::Uninitialized);
  for (qsizetype i = 0; i < kSize; ++i) data[i] = char((i * 7919) >> 3 ^ i);
  const QString large = dir_.filePath(QStringLiteral("large.bin"));
  WriteFile(large, data);
  data.clear();
  data.squeeze();
  auto form = std::make_unique<TMailSendForm>(*data_, document_, window_.get());
  form->FormShow();
  form->MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  form->MlSendEditSubject->setText(QStringLiteral("Large"));
  dialogs_.ChooseFile({large});
  form->MlSendBtnAttachFilesClick();
  form->show();
  ASSERT_TRUE(form->MlSendBtnOk->isEnabled());
  dialogs_.AnswerMessage(ui::mrOk);
  std::size_t peak = 0;
  {
    kw::test::THeapWatch heap;
    kw::test::QueueClick(form->MlSendBtnOk);
    kw::test::DeliverQueuedInput();
    peak = heap.Peak();
  }
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  // Beside the attachment, the send's own costs (the store's database, the connection, the window)
  // take about 8 MB whatever the size; a copy of the attachment or of its text would take 16 or 22.
  EXPECT_LT(peak, std::size_t(kSize + (12 << 20))) << "peak " << peak << " bytes for an attachment of " << kSize;

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(AttachedFilesRead(records[0].data, {large}), "same");
  const QStringList stored = MailFiles();
  ASSERT_EQ(stored.size(), 1);
  QByteArray storedText = ReadFile(dir_.filePath(QStringLiteral("Mail/") + stored[0]));
  QByteArray sentText = records[0].data;
  EXPECT_TRUE(storedText.replace("\r\n", "\n").trimmed() == sentText.replace("\r\n", "\n").trimmed())
      << "what went out is what is stored";
}

// A message that cannot be composed whole (the temporary folder fills up: a limit on the size of any
// file written) is neither sent nor stored; the window stays open with the reason.
TEST_F(SendFormTest, AMessageThatCannotBeComposedWholeIsNeitherSentNorStored) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  form->CkBxZipAtchs->setChecked(false);
  WriteFile(files_[0], QByteArray(1 << 20, 'x'));
  dialogs_.AnswerMessage(ui::mrOk);
  {
    kw::test::FileSizeLimit full(384 * 1024);
    form->MlSendBtnOkClick();
  }
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::HasSubstr("the file is larger than allowed"));
  EXPECT_EQ(form->result(), 0);
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  EXPECT_TRUE(MailFiles().isEmpty());
}

// While the message goes out, another program replaces every file it finds in the temporary
// folder by a link to a file of the user's. The message goes out as composed, and the copy stored is
// byte for byte what the server received, with an attachment of lines beginning with ".", a CR alone,
// a bare LF and 8-bit bytes; the user's file is as it was and nothing is left in the folder.
TEST_F(SendFormTest, WhatIsStoredIsWhatWentOutWhateverHappensInTheTemporaryFolder) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QByteArray odd = ".\r\n..two\r\n.lone CR\rthen .bare LF\n.8-bit \xE9\xFC\r\n.";
  WriteFile(files_[0], odd.repeated(200));
  auto form = Compose(QStringLiteral("bob@example.org"));
  form->CkBxZipAtchs->setChecked(false);
  form->show();
  ASSERT_TRUE(form->MlSendBtnOk->isEnabled());
  SendSwappingTheTemporaryFolder(*form);
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  EXPECT_TRUE(QDir(kw::files::PrivateTempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_TRUE(records[0].data.contains("Subject: Plans\r\n")) << records[0].data.left(500).toStdString();
  EXPECT_EQ(AttachedFilesRead(records[0].data, files_), "same");
  const QStringList stored = MailFiles();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(ReadFile(dir_.filePath(QStringLiteral("Mail/") + stored[0])), records[0].data);
}

// The same with the attachments zipped: the archive is made where no other program can swap it,
// so what goes out is the zip of the files attached, never the file a planted link leads to.
TEST_F(SendFormTest, AZipOfTheAttachmentsIsNeverSwappedInTheTemporaryFolder) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  form->EditZipPassword->clear();
  form->show();
  AnswerTyped(QStringLiteral("plans"));
  SendSwappingTheTemporaryFolder(*form);
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  EXPECT_TRUE(ZipFolders().isEmpty());
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(ZippedFilesRead(records[0].data, files_), "same");
}

// A send killed midway leaves its Zip folder, which the next send wipes; one a live send holds stays,
// whatever process id its name carries (another container's, sharing the cache folder).
TEST_F(SendFormTest, TheNextSendWipesAKilledSendsZipFolderButNotALiveOnes) {
  const QString prefix = QStringLiteral("mailzip-");
  QByteArray told;
  const pid_t live = kw::test::RunInChildAndWait(
      [&] {
        auto* work = new kw::files::TWorkFolder(kw::files::OwnWorkFolder(), prefix);
        WriteFile(work->Path() + "/theirs.zip", "being sent");
        return QFile::encodeName(work->Path());
      },
      told);
  ASSERT_GT(live, 0);
  const auto killLive = qScopeGuard([live] { kw::test::Kill(live); });
  const QString held = kw::test::AsMadeByAGoneProcess(QFile::decodeName(told), prefix);
  QString left;
  {
    const kw::files::TWorkFolder killed(kw::files::OwnWorkFolder(), prefix);
    WriteFile(killed.Path() + "/plans.zip", "left by a killed send");
    left = kw::test::AsMadeByAGoneProcess(killed.Path(), prefix);
  }
  ASSERT_FALSE(held.isEmpty());
  ASSERT_FALSE(left.isEmpty());

  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  SendZippedAs(*form, QStringLiteral("plans"));
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  EXPECT_EQ(recorder.Records().size(), 1u);
  EXPECT_EQ(ZipFolders(), QStringList{QFileInfo(held).fileName()});
  EXPECT_EQ(ReadFile(held + "/theirs.zip"), "being sent");
  EXPECT_FALSE(QFileInfo::exists(left));
  QDir(held).removeRecursively();
}

// Where the user's cache folder leads into a folder other users may write to, no Zip file is made
// there or anywhere else: the send is refused with a word, nothing goes out and the message stays.
TEST_F(SendFormTest, AZipIsNeverMadeInACacheFolderOtherUsersMayWriteTo) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QString shared = dir_.filePath(QStringLiteral("shared"));
  const QString home = dir_.filePath(QStringLiteral("home"));
  ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(home));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
  ASSERT_TRUE(QFile::link(shared, home + QStringLiteral("/.cache")));
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home));
  const auto restore = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });
  auto form = Compose(QStringLiteral("bob@example.org"));
  SendZippedAs(*form, QStringLiteral("plans"));
  ASSERT_EQ(dialogs_.Messages().size(), 1) << dialogs_.Messages().join('|').toStdString();
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::HasSubstr("Cannot make a temporary folder for the Zip file"));
  EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  EXPECT_TRUE(recorder.Records().empty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  EXPECT_EQ(form->MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  EXPECT_EQ(form->MlSendListBoxAttachedFiles->count(), 3);
  EXPECT_TRUE(form->MlSendBtnOk->isEnabled());
}

// Text in every language goes out whole: python reads back the subject and body as typed, the
// message carries its Date (the row's time, with the local offset) and a Message-ID.
TEST_F(SendFormTest, SendsTextInEveryLanguageWithDateAndMessageId) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QStringList lines{QStringLiteral("Привет из Москвы"), QStringLiteral("Καλημέρα κόσμε"),
                          QStringLiteral("你好，世界。こんにちは。안녕하세요"), QStringLiteral("Party 🎉🥳 👋🏽"),
                          QStringLiteral("Danke schön – €100")};
  document_.setPlainText(lines.join('\n'));
  const QString subject = QStringLiteral("Re:  Привет из Москвы 🎉");
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  // A domain in any script goes out in its ASCII form.
  form.MlSendEditTo->setText(QStringLiteral("bob@bücher.example"));
  form.MlSendEditSubject->setText(subject);
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  ASSERT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_THAT(records[0].recipients, testing::ElementsAre("bob@xn--bcher-kva.example"));
  const QString path = dir_.filePath(QStringLiteral("sent.eml"));
  WriteFile(path, records[0].data);
  const auto read = RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), path});
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  const QJsonObject text = QJsonDocument::fromJson(read.out).object()["text"].toObject();
  EXPECT_EQ(text["subject"].toString(), subject);
  EXPECT_EQ(text["body"].toString(), lines.join('\n') + QStringLiteral("\n\n-- \nAnn Smith\n"));
  EXPECT_EQ(text["charset"].toString(), QStringLiteral("utf-8"));
  EXPECT_THAT(text["message_id"].toString().toStdString(), testing::MatchesRegex("<[-0-9a-f]{36}@example\\.org>"));
  // The fixture runs in UTC: the Date is the row's time with the offset +00:00.
  const QString row = Sql(QStringLiteral("select MailDate || 'T' || MailTime || '+00:00', Subject from email"));
  EXPECT_EQ(row, text["date"].toString() + '|' + subject.left(30));
}

// A reply to a Reply-To list longer than the To field holds goes to whole addresses of the list
// only: a list cut anywhere ends in an address the message never named ("u1310@lists.examp").
TEST_F(SendFormTest, AReplyToAListTooLongForTheFieldGoesOnlyToAddressesTheMessageNamed) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  QStringList named;
  QByteArray replyTo = "Reply-To: ";
  for (int i = 0; i < 2000; ++i) {
    named.append(QStringLiteral("u%1@lists.example.org").arg(i, 4, 10, QLatin1Char('0')));
    replyTo += named.last().toUtf8() + (i + 1 < 2000 ? ",\r\n " : "\r\n");
  }
  AddMessage(QStringLiteral("InBox"), QStringLiteral("ann@x.test"), QStringLiteral("List"),
             "From: ann@x.test\r\n" + replyTo + "Subject: List\r\n\r\ntext\r\n");
  SelectFolder(QStringLiteral("InBox"));
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  ASSERT_EQ(ReplyToAddress(), named.join(QStringLiteral(", ")));

  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  const QStringList shown = form.MlSendEditTo->text().split(QStringLiteral(", "));
  EXPECT_EQ(shown, named.mid(0, shown.size())) << "whole addresses, in order: " << shown.last().toStdString();
  EXPECT_GT(form.MlSendEditTo->text().size() + 2 + named[0].size(), form.MlSendEditTo->maxLength()) << "as many as fit";
  ClickSend(form);
  ASSERT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  for (const QByteArray& recipient : records[0].recipients)
    EXPECT_TRUE(named.contains(QString::fromUtf8(recipient))) << recipient.toStdString();
}

// A NUL, a form feed or an escape of the document goes out encoded: a 7bit body may hold no NUL,
// and the reader gets every character back.
TEST_F(SendFormTest, ControlCharactersOfTheTextGoOutEncodedAndArriveAsTheyWere) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QString lines = QStringLiteral("page one\x0Cpage two") + QChar(0) + QStringLiteral("\n\x1B[1mbold\x07");
  document_.setPlainText(lines);
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  form.MlSendEditSubject->setText(QStringLiteral("Pages"));
  ClickSend(form);
  ASSERT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_FALSE(records[0].data.contains('\0'));
  const QString path = dir_.filePath(QStringLiteral("sent.eml"));
  WriteFile(path, records[0].data);
  const auto read = RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), path});
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  const QJsonObject text = QJsonDocument::fromJson(read.out).object()["text"].toObject();
  EXPECT_EQ(text["body"].toString(), lines + QStringLiteral("\n\n-- \nAnn Smith\n"));
}

// A signature goes out as the text its file shows: one saved as rich text by the Words tab as its
// words, a plain one in UTF-8 or in the ANSI code page as its letters.
TEST_F(SendFormTest, ASignatureGoesOutAsTheTextItsFileShows) {
  words::TkwRichEdit rich;
  rich.SetPlainText(false);
  rich.setHtml(QStringLiteral("<p><b>Jiří Dvořák</b>, Praha</p><p><i>Ať žije čeština</i></p>"));
  rich.Lines().SaveToFile(dir_.filePath(QStringLiteral("SigFiles/rich.sig")));
  ASSERT_TRUE(ReadFile(dir_.filePath(QStringLiteral("SigFiles/rich.sig"))).startsWith("{\\rtf"));
  WriteFile(dir_.filePath(QStringLiteral("SigFiles/utf8.sig")), "-- \nJürgen Groß\n");
  WriteFile(dir_.filePath(QStringLiteral("SigFiles/ansi.sig")), "-- \r\nJ\xfcrgen Gro\xdf\r\n");
  const struct {
    const char* file;
    QString signature;
  } cases[] = {{"rich.sig", QStringLiteral("Jiří Dvořák, Praha\nAť žije čeština")},
               {"utf8.sig", QStringLiteral("-- \nJürgen Groß")},
               {"ansi.sig", QStringLiteral("-- \nJürgen Groß")}};
  document_.setPlainText(QStringLiteral("Hello"));
  for (const auto& c : cases) {
    TMailSendForm form(*data_, document_, window_.get());
    form.FormShow();
    form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
    form.MlSendEditSubject->setText(QString::fromLatin1(c.file));
    const int entry = form.CmBxSigfile->findText(dir_.filePath(QStringLiteral("SigFiles/") + QLatin1String(c.file)));
    ASSERT_GE(entry, 0) << c.file;
    form.CmBxSigfile->setCurrentIndex(entry);
    dialogs_.AnswerMessage(ui::mrOk);
    form.BtnOutBoxClick();
    const QString number = Sql(QStringLiteral("select RecordNum from email where Subject = '%1'").arg(QLatin1String(c.file)));
    const auto read = RunProgram(QStringLiteral("/usr/bin/python3"),
                                 {kw::test::SourcePath("tests/peers/mime_read.py"), MessageFileName(number.toInt())});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(read.out).object()["text"].toObject()["body"].toString(),
              QStringLiteral("Hello\n\n") + c.signature + QLatin1Char('\n'))
        << c.file;
  }
}

// An address that is no mailbox is named before any connection is made; the window stays.
TEST_F(SendFormTest, RefusesAnAddressThatIsNoMailboxBeforeConnecting) {
  kw::test::ScriptedServer server("220 ready", [](QTcpSocket& c, const QByteArray&) { c.write("250 OK\r\n"); });
  AddAccount(server.Server());
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("not an address"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  form.MlSendListBoxCc->addItem(QStringLiteral("carol@example..org"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.BtnOutBoxClick();
  EXPECT_EQ(dialogs_.Messages(), (QStringList{QStringLiteral("\"not an address\" is not a valid e-mail address"),
                                              QStringLiteral("\"carol@example..org\" is not a valid e-mail address")}));
  EXPECT_EQ(server.Connections, 0);
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(form.MlSendBtnOk->isEnabled());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

// Escape is the Cancel button: idle it does nothing, during a transfer it cancels and the window stays.
TEST_F(SendFormTest, EscapeCancelsARunningSendAndKeepsTheWindow) {
  TMailSendForm* shown = nullptr;
  kw::test::ScriptedServer server("220 ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (line.startsWith("MAIL FROM")) {
      // The title bar's close (Alt+F4 too) does nothing while busy: only Cancel ends the send.
      // Both come through the window system's queue, to the wait for the server.
      shown->reject();
      EXPECT_TRUE(shown->isVisible());
      kw::test::QueueClose(shown);
      kw::test::QueueKey(shown, Qt::Key_Escape);  // and leave the command unanswered
      return;
    }
    c.write("250 OK\r\n");
  });
  AddAccount(server.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  form->CkBxZipAtchs->setChecked(false);
  shown = form.get();
  form->show();
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  dialogs_.AnswerMessage(ui::mrOk);
  kw::test::QueueClick(form->MlSendBtnOk);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(dialogs_.Messages().size(), 1) << dialogs_.Messages().join('|').toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->result(), 0);
  EXPECT_TRUE(form->MlSendBtnOk->isEnabled());
  EXPECT_EQ(form->MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  EXPECT_EQ(form->MlSendListBoxAttachedFiles->count(), 3);
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  // Idle, the window closes as ever.
  form->close();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(SendFormTest, RefusedRecipientStoresNothingAndKeepsTheWindow) {
  kw::test::SmtpRecorder recorder(QStringLiteral("refused"));
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("refused@example.org"));
  AnswerTyped(QStringLiteral("plans"));
  dialogs_.AnswerMessage(ui::mrOk);
  form->MlSendBtnOkClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::HasSubstr("550"));
  EXPECT_EQ(form->result(), 0);
  EXPECT_TRUE(form->MlSendBtnOk->isEnabled());
  EXPECT_EQ(form->MlSendEditTo->text(), QStringLiteral("refused@example.org"));
  EXPECT_EQ(form->MlSendListBoxAttachedFiles->count(), 3);
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  EXPECT_TRUE(MailFiles().isEmpty());
  EXPECT_TRUE(ZipFolders().isEmpty());
  EXPECT_EQ(document_.toHtml(), before_);

  // What failed can go to OutBox instead.
  AnswerTyped(QStringLiteral("plans"));
  dialogs_.AnswerMessage(ui::mrOk);
  form->BtnOutBoxClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("Email created in OutBox!"));
  EXPECT_EQ(Sql(QStringLiteral("select MailCategory, SenderAddress from email")),
            QStringLiteral("OutBox|refused@example.org"));
  EXPECT_EQ(MailFiles().size(), 1);
  EXPECT_TRUE(ZipFolders().isEmpty());
}

// A reply to a Reply-To list has several addresses in To: each is a recipient, and the row names
// the first.
TEST_F(SendFormTest, EveryAddressOfAToListIsARecipient) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  // An empty entry is no address; a comma in a quoted local part is no separator.
  auto form = Compose(QStringLiteral("bob@example.org, ,dan@example.net,\"e,ve\"@example.com"));
  form->CkBxZipAtchs->setChecked(false);
  dialogs_.AnswerMessage(ui::mrOk);
  form->MlSendBtnOkClick();
  ASSERT_EQ(form->result(), ui::mrOk) << dialogs_.Messages().join('|').toStdString();
  const QList<kw::test::SmtpRecord> records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_THAT(records[0].recipients, testing::IsSupersetOf({QByteArray("bob@example.org"), QByteArray("dan@example.net"),
                                                             QByteArray("\"e,ve\"@example.com")}));
  EXPECT_EQ(Sql(QStringLiteral("select SenderAddress from email")), QStringLiteral("bob@example.org"));
}

// Reading and encoding the attachments let events in: Cancel pressed meanwhile ends the send
// before any connection, nothing is filed and the window stays.
TEST_F(SendFormTest, CancelWhileTheAttachmentsAreEncodedSendsNothing) {
  kw::test::ScriptedServer server("220 ready", [](QTcpSocket& c, const QByteArray&) { c.write("250 OK\r\n"); });
  AddAccount(server.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  form->CkBxZipAtchs->setChecked(false);
  QByteArray large;
  for (int i = 0; i < (8 << 20); ++i) large.append(char(i * 13));
  WriteFile(files_[0], large);
  bool clicked = false, connected = true;
  QTimer::singleShot(0, form.get(), [&] {
    clicked = true;
    connected = form->msSMTP1.Connected();
    QTest::mouseClick(form->MlSendBtnCancel, Qt::LeftButton);
  });
  dialogs_.AnswerMessage(ui::mrOk);
  form->MlSendBtnOkClick();
  ASSERT_TRUE(clicked);
  EXPECT_FALSE(connected) << "the click came only once the message was filled";
  EXPECT_EQ(server.Connections, 0);
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_EQ(dialogs_.Messages()[0], QStringLiteral("Operation has been canceled"));
  EXPECT_EQ(form->result(), 0);
  EXPECT_TRUE(form->MlSendBtnOk->isEnabled());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

TEST_F(SendFormTest, ZipNameCancelledSendsNothing) {
  kw::test::SmtpRecorder recorder;
  AddAccount(recorder.Server());
  auto form = Compose(QStringLiteral("bob@example.org"));
  dialogs_.OnModal([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), QStringLiteral("PasswordInputForm"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zip attachments into 1 file"));
    return int(ui::mrCancel);
  });
  form->MlSendBtnOkClick();
  EXPECT_EQ(form->result(), ui::mrCancel);
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

TEST_F(SendFormTest, AttachmentListKeepsOneOfEachAndUnticksZipWhenEmptied) {
  auto form = std::make_unique<TMailSendForm>(*data_, document_, window_.get());
  // Names that differ in letter case are two files.
  dialogs_.ChooseFile(QStringList{files_[0], files_[0], files_[0].toUpper()});
  dialogs_.AnswerMessage(ui::mrOk);
  form->MlSendBtnAttachFilesClick();
  EXPECT_EQ(form->MlSendListBoxAttachedFiles->count(), 2);
  EXPECT_EQ(dialogs_.Messages(), QStringList{files_[0] + QStringLiteral("\r\nis already in the attached file list!")});
  form->MlSendListBoxAttachedFiles->setCurrentRow(1);
  form->MlSendListBoxAttachedFilesDblClick();
  form->CkBxZipAtchs->setChecked(true);
  form->EditZipPassword->setText(QStringLiteral("x"));
  EXPECT_EQ(form->EditZipPassword->echoMode(), QLineEdit::Password);
  form->MlSendListBoxAttachedFiles->setCurrentRow(0);
  form->MlSendListBoxAttachedFilesDblClick();
  EXPECT_FALSE(form->CkBxZipAtchs->isChecked());
  EXPECT_FALSE(form->CkBxZipAtchs->isEnabled());
  EXPECT_TRUE(form->EditZipPassword->text().isEmpty());
}

// Files of one name from two folders and names that differ in case all arrive in the Zip file.
TEST_F(SendFormTest, EveryZippedAttachmentArrives) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("x")));
  const QStringList files{dir_.filePath(QStringLiteral("x/report.pdf")), dir_.filePath(QStringLiteral("x/Report.pdf")),
                          dir_.filePath(QStringLiteral("x/Čeština ü.txt"))};
  for (const QString& file : files) WriteFile(file, file.toUtf8());
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  dialogs_.ChooseFile(files);
  form.MlSendBtnAttachFilesClick();
  form.CkBxZipAtchs->setChecked(true);
  AnswerTyped(QStringLiteral("all"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  ASSERT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(ZippedFilesRead(records[0].data, files), "same");
}

struct RefusedAttachmentCase {
  const char* name;
  bool zip;
  // Makes the files to attach in `dir`.
  std::function<QStringList(const QString& dir)> make;
  const char* reason;
};
void PrintTo(const RefusedAttachmentCase& c, std::ostream* os) { *os << c.name; }

class RefusedAttachments : public SendFormTest, public testing::WithParamInterface<RefusedAttachmentCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedAttachments,
    testing::Values(
        RefusedAttachmentCase{"OneNameFromTwoFolders", true,
                              [](const QString& dir) {
                                QDir().mkpath(dir + "/a");
                                QDir().mkpath(dir + "/b");
                                WriteFile(dir + "/a/notes.txt", "a");
                                WriteFile(dir + "/b/notes.txt", "b");
                                return QStringList{dir + "/a/notes.txt", dir + "/b/notes.txt"};
                              },
                              "has the same name; the Zip file can hold only one of them"},
        RefusedAttachmentCase{"GoneZipped", true,
                              [](const QString& dir) {
                                WriteFile(dir + "/here.txt", "here");
                                return QStringList{dir + "/here.txt", dir + "/gone.txt"};
                              },
                              "The file does not exist"},
        RefusedAttachmentCase{"Gone", false, [](const QString& dir) { return QStringList{dir + "/gone.txt"}; },
                              "The file does not exist"},
        RefusedAttachmentCase{"Fifo", false,
                              [](const QString& dir) {
                                EXPECT_EQ(mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
                                return QStringList{dir + "/fifo"};
                              },
                              "It is not a regular file"},
        RefusedAttachmentCase{"FifoZipped", true,
                              [](const QString& dir) {
                                EXPECT_EQ(mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
                                return QStringList{dir + "/fifo"};
                              },
                              "It is not a regular file"}),
    [](const testing::TestParamInfo<RefusedAttachmentCase>& info) { return std::string(info.param.name); });

// An attachment that cannot go out whole is refused before anything is sent or filed; the window
// stays with everything typed.
TEST_P(RefusedAttachments, BeforeAnythingIsSentOrFiled) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QStringList files = GetParam().make(dir_.path());
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  dialogs_.ChooseFile(files);
  form.MlSendBtnAttachFilesClick();
  form.CkBxZipAtchs->setChecked(GetParam().zip);
  for (void (TMailSendForm::*button)() : {&TMailSendForm::MlSendBtnOkClick, &TMailSendForm::BtnOutBoxClick}) {
    dialogs_.AnswerMessage(ui::mrOk);
    (form.*button)();
  }
  ASSERT_EQ(dialogs_.Messages().size(), 2);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::HasSubstr(GetParam().reason));
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(form.MlSendListBoxAttachedFiles->count(), files.size());
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

// An attachment another program changes while it is read: one still growing (a log) goes out as
// long as it was when the send opened it, and the send ends; one that shrank is told and nothing
// goes out.
struct ChangingAttachmentCase {
  const char* name;
  bool grows;
  const char* told;  // empty: sent
};
void PrintTo(const ChangingAttachmentCase& c, std::ostream* os) { *os << c.name; }

class ChangingAttachment : public SendFormTest, public testing::WithParamInterface<ChangingAttachmentCase> {};

INSTANTIATE_TEST_SUITE_P(Rows, ChangingAttachment,
                         testing::Values(ChangingAttachmentCase{"Grows", true, ""},
                                         ChangingAttachmentCase{"Shrinks", false, "it became shorter while it was read"}),
                         [](const testing::TestParamInfo<ChangingAttachmentCase>& info) { return std::string(info.param.name); });

TEST_P(ChangingAttachment, GoesOutAsItWasOpenedOrNotAtAll) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QString log = dir_.filePath(QStringLiteral("app.log"));
  QByteArray start;
  for (int i = 0; start.size() < (5 << 19); ++i) start += QByteArray::number(i * 2654435761u, 36) + ' ';
  WriteFile(log, start);
  const auto form = ComposeWithFile(log);
  // Once the send has the file open, every turn of the event loop appends a block, up to a cap
  // that ends a send reading without end; or the file is cut once.
  const auto openHere = [real = QFileInfo(log).canonicalFilePath()] {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      if (QFile::symLinkTarget(fds.filePath(fd)) == real) return true;
    return false;
  };
  constexpr int kCap = 24;
  int appended = 0;
  bool cut = false;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] {
    if (appended == kCap || cut || !openHere()) return;
    QFile file(log);
    if (!GetParam().grows) {
      cut = file.resize(start.size() / 2);
      return;
    }
    if (file.open(QIODevice::Append) && file.write(QByteArray((1 << 20) + 1, 'g')) > 0) ++appended;
  });
  other.start(0);
  dialogs_.AnswerMessage(ui::mrOk);
  kw::test::QueueClick(form->MlSendBtnOk);
  kw::test::DeliverQueuedInput();
  other.stop();
  EXPECT_LT(appended, kCap) << "the send read on while the file grew";
  EXPECT_TRUE(GetParam().grows ? appended > 0 : cut);
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  if (*GetParam().told == 0) {
    EXPECT_EQ(dialogs_.Messages()[0], QStringLiteral("    Email sent!    "));
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1);
    const QString opened = dir_.filePath(QStringLiteral("opened/app.log"));
    QDir().mkpath(QFileInfo(opened).path());
    WriteFile(opened, start);
    EXPECT_EQ(AttachedFilesRead(records[0].data, {opened}), "same");
  } else {
    EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::HasSubstr(GetParam().told));
    EXPECT_TRUE(recorder.Records().isEmpty());
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  }
}

// A file that tells no size (as those the kernel shows in /proc) goes out whole, never empty.
TEST_F(SendFormTest, AFileThatTellsNoSizeGoesOutWhole) {
  const QString version = QStringLiteral("/proc/version");
  ASSERT_EQ(QFileInfo(version).size(), 0);
  ASSERT_FALSE(ReadFile(version).isEmpty());
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const auto form = ComposeWithFile(version);
  dialogs_.AnswerMessage(ui::mrOk);
  kw::test::QueueClick(form->MlSendBtnOk);
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(AttachedFilesRead(records[0].data, {version}), "same");
}

// A subject longer than a header field takes goes out cut only when the user agrees.
TEST_F(SendFormTest, ASubjectIsCutOnlyWhenTheUserAgrees) {
  TMailSendForm form(*data_, document_, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  const QString subject = QString(200, QChar(0x0416));  // Ж, two bytes each
  form.MlSendEditSubject->setText(subject);
  dialogs_.AnswerMessage(ui::mrNo);
  form.BtnOutBoxClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_EQ(dialogs_.Messages()[0], QStringLiteral("The subject is longer than 255 bytes and goes out cut to\r\n\"") +
                                        subject.left(127) + QStringLiteral("\"\r\n\r\nSend it so?"));
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  EXPECT_EQ(form.MlSendEditSubject->text(), subject);
  dialogs_.AnswerMessage(ui::mrYes);
  dialogs_.AnswerMessage(ui::mrOk);
  form.BtnOutBoxClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("Email created in OutBox!"));
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("1"));
}

// ---- picking recipients from the contacts

class RecipientPickerTest : public SendFormTest {
 protected:
  void SetUp() override {
    SendFormTest::SetUp();
    contacts_.SetDatabaseName(QStringLiteral("Zazizo"));
    contacts_.SetTableName(QStringLiteral("contacts"));
    contacts_.Open();
    contacts_.SetIndexName(QStringLiteral("lastname.idx"));
    const struct {
      const char *first, *last, *company, *mail;
    } people[] = {{"Zoe", "Adams", "Zeta Ltd", "zoe@zeta.example"},
                  {"Nick", "Baker", "Acme", ""},
                  {"Carl", "Cole", "Acme", "carl@acme.example"},
                  {"Dora", "Dunn", "Mid Co", "dora@mid.example"}};
    for (const auto& p : people) {
      contacts_.Append();
      contacts_.FieldByName(QStringLiteral("FirstName")).SetAsString(QString::fromLatin1(p.first));
      contacts_.FieldByName(QStringLiteral("LastName")).SetAsString(QString::fromLatin1(p.last));
      contacts_.FieldByName(QStringLiteral("CompanyName")).SetAsString(QString::fromLatin1(p.company));
      contacts_.FieldByName(QStringLiteral("EMailAddress")).SetAsString(QString::fromLatin1(p.mail));
      contacts_.Post();
    }
    data_->CbContSrc = &contactsSrc_;
    form_ = std::make_unique<TMailSendForm>(*data_, document_, window_.get());
    form_->FormShow();
  }
  void TearDown() override {
    form_.reset();
    SendFormTest::TearDown();
  }
  // Runs the picker: `drive` works on it and closes it.
  void Pick(void (TMailSendForm::*handler)(), std::function<void(TMlSendSelectForm&)> drive) {
    dialogs_.OnModal([this, drive](QDialog& dialog) {
      auto& picker = dynamic_cast<TMlSendSelectForm&>(dialog);
      EXPECT_EQ(picker.windowTitle(), QStringLiteral("  Select Email Recipient"));
      shown_.clear();
      for (int row = 0; row < picker.MlSendSelectDBGrid->model()->rowCount(); ++row)
        shown_ << picker.MlSendSelectDBGrid->model()->index(row, 3).data().toString();
      drive(picker);
      return picker.result();
    });
    (form_.get()->*handler)();
  }
  static void SelectRows(TMlSendSelectForm& picker, std::initializer_list<int> rows) {
    for (const int row : rows)
      picker.MlSendSelectDBGrid->selectionModel()->select(picker.MlSendSelectDBGrid->model()->index(row, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  db::TTable contacts_;
  db::TDataSource contactsSrc_{&contacts_};
  std::unique_ptr<TMailSendForm> form_;
  QStringList shown_;
};

TEST_F(RecipientPickerTest, ToTakesTheContactPickedAmongThoseWithAnAddress) {
  EXPECT_FALSE(form_->MlSendBtnOk->isEnabled());
  Pick(&TMailSendForm::MlSendBtnSrchCbClick, [](TMlSendSelectForm& picker) {
    picker.MlSndCbComboBoxSort->setCurrentIndex(1);
    picker.MlSndCbComboBoxSortChange();  // by company: Acme, Mid Co, Zeta Ltd
    picker.MlSendSelectDBGrid->selectRow(1);
    picker.MlSendSelectBtnOK->click();
  });
  EXPECT_EQ(shown_, (QStringList{"zoe@zeta.example", "carl@acme.example", "dora@mid.example"}));
  EXPECT_EQ(form_->MlSendEditTo->text(), QStringLiteral("dora@mid.example"));
  EXPECT_TRUE(form_->MlSendBtnOk->isEnabled());
  // Closed: every contact again, in last-name order.
  EXPECT_FALSE(contacts_.Filtered());
  EXPECT_EQ(contacts_.IndexName(), QStringLiteral("lastname.idx"));
  EXPECT_EQ(contacts_.RecordCount(), 4);

  Pick(&TMailSendForm::MlSendBtnSrchCbClick, [](TMlSendSelectForm& picker) { picker.MlSendSelectBtnCancel->click(); });
  EXPECT_EQ(form_->MlSendEditTo->text(), QStringLiteral("dora@mid.example"));
}

TEST_F(RecipientPickerTest, CopyListTakesEverySelectedContactOnce) {
  Pick(&TMailSendForm::MlSendBtnSrchCb2Click, [](TMlSendSelectForm& picker) {
    SelectRows(picker, {2, 0});
    picker.MlSendSelectBtnOK->click();
  });
  ASSERT_EQ(form_->MlSendListBoxCc->count(), 2);
  EXPECT_EQ(form_->MlSendListBoxCc->item(0)->text(), QStringLiteral("zoe@zeta.example"));
  EXPECT_EQ(form_->MlSendListBoxCc->item(1)->text(), QStringLiteral("dora@mid.example"));

  dialogs_.AnswerMessage(ui::mrOk);
  Pick(&TMailSendForm::MlSendBtnSrchCb2Click, [](TMlSendSelectForm& picker) {
    SelectRows(picker, {0, 1});
    picker.MlSendSelectBtnOK->click();
  });
  EXPECT_EQ(dialogs_.Messages(), QStringList{"The email address zoe@zeta.example\r\nis already in the CC list"});
  EXPECT_EQ(form_->MlSendListBoxCc->count(), 3);
  EXPECT_EQ(form_->LabelCcCount->text(), QStringLiteral("3"));
}

}  // namespace
}  // namespace kw::mail::test
