// The PGP send window against aiosmtpd and GnuPG: the recipient picked from the contacts with a PGP
// identity and checked against the public ring, the document sent encrypted (and signed) and read
// back by gpg, the document untouched after success and failure, no pass phrase on a command line
// and no plain text left behind.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

#include "mail/ui/MailPgpSendFrm.h"
#include "mail/ui/MixChainPanel.h"
#include "mail/ui/PgpKeyChoiceFrm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/dbctrls/DBGrid.h"
#include "tests/mail/GnuPG.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

// The tests drive the real send window: each queues answers for the dialogs the form will raise,
// clicks the form's buttons, then compares what the SMTP recorder got, what the email table holds
// and what gpg reads back. Answers must be queued before the click, because the dialogs run inside
// it. SetUp and TearDown here surround every test, so the leftover checks at the end also apply to
// the failure cases. MixChainSendTest builds on this fixture and follows a letter one stage
// further, from encryption through wrapping to the first remailer.
class PgpSendFormTest : public MailTabFixture {
 protected:
  // The base fixture goes first: dir_ and the settings used below are its own. The settings lines
  // must be in place before a form or a TPgpProgram is made from them.
  void SetUp() override {
    MailTabFixture::SetUp();
    // The PGP program's working files go in a directory of their own, so that TearDown can demand
    // that it is empty again without being misled by other test files in dir_.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("pgptmp")));
    const TPgpSettings s = gpg_.Settings(dir_.filePath(QStringLiteral("pgptmp")));
    SetSetting(13, QStringLiteral("ann@example.org"));
    SetSetting(32, s.PgpExe);
    SetSetting(33, s.Pubring);
    SetSetting(34, s.Secring);
    SetSetting(35, s.TempDir);
    SetSetting(36, kAnnId);
    // These values live outside any form and survive from one test to the next. A pass phrase left
    // over would let a later test sign without the prompt it expects.
    PgpPassPhrase().clear();
    PgpRecipientId().clear();
    PgpRecipientAddress().clear();
    contacts_.SetDatabaseName(QStringLiteral("Zazizo"));
    contacts_.SetTableName(QStringLiteral("contacts"));
    contacts_.SetIndexName(QStringLiteral("lastname.idx"));
    contacts_.Open();
    // The picker reaches the contacts through this source, which points at contacts_. That lets
    // Pick move the table's cursor and have the picker see it.
    data_->CbContSrc = &contactSrc_;
    // The three contacts cover three cases: Bob's identity has a key in the ring, Dan's has none,
    // and Eve has no identity at all, so the picker must leave her out.
    AddContact(QStringLiteral("Bob"), QStringLiteral("Jones"), QStringLiteral("bob@example.org"), kBobId);
    AddContact(QStringLiteral("Dan"), QStringLiteral("Brown"), QStringLiteral("dan@example.org"),
               QStringLiteral("Dan Brown <dan@example.org>"));
    AddContact(QStringLiteral("Eve"), QStringLiteral("Adams"), QStringLiteral("eve@example.org"), QString());
    document_.SetPlainText(false);
    document_.setHtml(QStringLiteral("<p><b>Dear Bob,</b></p><p>the plans follow.</p>"));
    // The snapshot is taken from the document, not from the literal above, because toHtml writes
    // its own markup. A test that loads another text has to take the snapshot again, or TearDown
    // fails.
    before_ = document_.toHtml();
  }
  void TearDown() override {
    // Only the test with the refused signature types this phrase. The check sits here so that it
    // runs after the form has gone through its whole failure path.
    EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("wrong phrase")));
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("pgptmp"))).isEmpty());
    EXPECT_EQ(document_.toHtml(), before_);
    PgpPassPhrase().clear();
    PgpRecipientId().clear();
    PgpRecipientAddress().clear();
    // The pointer refers to a member of this class while data_ is set up by the base, so it is
    // cleared before the table closes and the base tears down.
    data_->CbContSrc = nullptr;
    contacts_.Close();
    MailTabFixture::TearDown();
  }
  // Appends and posts one contact. An empty id is stored as an empty PGPIdentity, which keeps the
  // contact out of the picker's list.
  void AddContact(const QString& first, const QString& last, const QString& address, const QString& id) {
    contacts_.Append();
    contacts_.FieldByName(QStringLiteral("FirstName")).SetAsString(first);
    contacts_.FieldByName(QStringLiteral("LastName")).SetAsString(last);
    contacts_.FieldByName(QStringLiteral("EMailAddress")).SetAsString(address);
    contacts_.FieldByName(QStringLiteral("PGPIdentity")).SetAsString(id);
    contacts_.Post();
  }
  void AddAccount(const QString& server) {
    accounts_.Append();
    accounts_.FieldByName(QStringLiteral("SmtpServer")).SetAsString(server);
    accounts_.FieldByName(QStringLiteral("SmtpUserName")).SetAsString(QStringLiteral("ann"));
    accounts_.Post();
  }
  // Picks the contact of that last name in the picker; returns the names the picker listed.
  QStringList Pick(TMailPgpSendForm& form, const QString& lastName) {
    QStringList listed;
    // The handler runs while the click further down is still waiting in the modal window.
    // Capturing locals by reference works because the click returns before Pick does.
    dialogs_.OnModal([&](QDialog& dialog) {
      // The cast to a reference throws if a different window comes up, so a wrong dialog cannot
      // pass for the picker.
      auto& picker = dynamic_cast<TMailPgpSelectForm&>(dialog);
      EXPECT_EQ(picker.MlSendSelectDBGrid->model()->headerData(4, Qt::Horizontal).toString(), "PGP user ID");
      EXPECT_EQ(picker.windowTitle(), QStringLiteral("  Select PGP Email Recipient"));
      // Walking the shared table shows what the picker's filter lets through: with it Brown and
      // Jones, without it Adams too. The walk ends past the last row, so the cursor must be placed
      // with Locate before OK is clicked.
      for (contacts_.First(); !contacts_.Eof(); contacts_.Next())
        listed << contacts_.FieldByName(QStringLiteral("LastName")).AsString();
      EXPECT_TRUE(contacts_.Locate(QStringLiteral("LastName"), lastName, {}));
      picker.MlSendSelectBtnOKClick();
      return dialog.result();
    });
    form.MlSendBtnSrchCbClick();
    return listed;
  }
  // gpg's reading of a sent body: the plain text and its status lines.
  QByteArray GpgRead(const QByteArray& body) {
    const QString file = dir_.filePath(QStringLiteral("received.asc"));
    WriteFile(file, body);
    int code = -1;
    // Status lines go to descriptor 2 and come back in the same result as the text. Callers
    // therefore test the text with startsWith and look for the status lines anywhere in the
    // result.
    return gpg_.Gpg({QStringLiteral("--passphrase"), kBobPassPhrase, QStringLiteral("--status-fd"), QStringLiteral("2"),
                     QStringLiteral("--decrypt"), file},
                    {}, &code);
  }
  // Line ends are reduced to \n first, so one search finds the end of the headers: "Subject:
  // x\r\n\r\nHi\r\n" gives "Hi\n". The data must contain that blank line.
  QByteArray Body(const QByteArray& data) const {
    QByteArray text = data;
    text.replace("\r\n", "\n");
    return text.mid(text.indexOf("\n\n") + 2);
  }

  // The key home is shared between tests, so a test that adds keys works on a copy of the public
  // ring instead.
  const GnuPGHome& gpg_ = SharedGnuPG();
  db::TTable contacts_;
  // Declared after contacts_, whose address it takes, and so destroyed before it.
  db::TDataSource contactSrc_{&contacts_};
  words::TkwRichEdit document_;
  QString before_;
  // Titles of the pass phrase prompts shown so far. It only grows within a test, so an unchanged
  // size proves that no further prompt appeared.
  QStringList prompts_;
};

TEST_F(PgpSendFormTest, SendsEncryptedAndSignedForThePickedContact) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  document_.setHtml(QStringLiteral("<p><b>Dear Bob,</b></p><p>Привет, Καλημέρα, 你好 🎉</p>"));
  // The text was just replaced, so the snapshot TearDown compares with must follow. The new text
  // mixes several scripts and an emoji outside the 16-bit range to test the UTF-8 path to gpg.
  before_ = document_.toHtml();
  const QString subject = QStringLiteral("Планы 🎉");
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("  Send PGP Email"));
  EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("MlSendListBoxCc")), nullptr);
  EXPECT_NE(form.findChild<QComboBox*>(QStringLiteral("CmBxSigFile")), nullptr);
  // Only contacts with an address and an identity are offered.
  EXPECT_EQ(Pick(form, QStringLiteral("Jones")), (QStringList{"Brown", "Jones"}));
  EXPECT_EQ(form.MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  EXPECT_EQ(PgpRecipientId(), kBobId);
  // The picker filters the same table that the rest of the program uses, so the filter must be
  // gone once it closes.
  EXPECT_FALSE(contacts_.Filtered());
  form.MlSendEditSubject->setText(subject);
  form.CkBxPgpSign->setChecked(true);
  // Set before signing, since the second form below depends on the phrase being kept: it signs
  // without raising a prompt.
  SetSetting(38, QStringLiteral("1"));
  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(prompts_, QStringList{"Sign PGP message"});
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  EXPECT_EQ(form.result(), ui::mrOk);

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].recipients, QList<QByteArray>{"bob@example.org"});
  const QByteArray body = Body(records[0].data);
  EXPECT_TRUE(body.startsWith("-----BEGIN PGP MESSAGE-----\n")) << body.toStdString();
  const QByteArray read = GpgRead(body);
  EXPECT_TRUE(read.startsWith(QStringLiteral("Dear Bob,\nПривет, Καλημέρα, 你好 🎉\n").toUtf8())) << read.toStdString();
  // gpg reports GOODSIG only for a signature that verifies, and names the signer on that line.
  // Decryption alone would not show that the letter was signed.
  EXPECT_THAT(read.toStdString(), testing::HasSubstr("[GNUPG:] GOODSIG"));
  EXPECT_THAT(read.toStdString(), testing::HasSubstr("Ann Smith"));
  // For sent mail the SenderAddress column holds the recipient. The subject is filed as readable
  // text, although the message itself carries it encoded.
  EXPECT_EQ(Sql(QStringLiteral("select MailCategory, SenderAddress, Subject from email")),
            QStringLiteral("Sent|bob@example.org|") + subject);
  const QString sent = dir_.filePath(QStringLiteral("sent.eml"));
  WriteFile(sent, records[0].data);
  // The subject is decoded by Python, so an encoding error in the mail code cannot cancel itself
  // out by being decoded with the same code.
  const auto python = kw::test::RunProgram(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/mime_read.py"), sent});
  EXPECT_EQ(QJsonDocument::fromJson(python.out).object()["text"].toObject()["subject"].toString(), subject);
  // The copy on disk must be the encrypted one too. If no file was written, value(0) is an empty
  // name and the check fails instead of reading out of range.
  EXPECT_THAT(ReadFile(dir_.filePath(QStringLiteral("Mail/") + MailFiles().value(0))).toStdString(),
              testing::HasSubstr("-----BEGIN PGP MESSAGE-----"));

  // Remembered for the run: the next signed mail (to OutBox, for a typed address) asks nothing.
  TMailPgpSendForm second(*data_, document_, window_.get());
  second.FormShow();
  QTest::keyClicks(second.MlSendEditTo, QStringLiteral("bob@example.org"));
  // Typing in To drops the identity the picker left. Otherwise a letter to a typed address could
  // be encrypted for the contact picked earlier.
  EXPECT_TRUE(PgpRecipientId().isEmpty());
  second.CkBxPgpSign->setChecked(true);
  dialogs_.AnswerMessage(ui::mrOk);
  second.BtnOutBoxClick();
  EXPECT_EQ(prompts_.size(), 1);
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("Email created in OutBox!"));
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email where MailCategory = 'OutBox'")), QStringLiteral("1"));
}

// A reply to a Reply-To list goes to every address, as the plain send window sends it: each
// address's key is found and every recipient can read the letter. An address without a key is
// named and nothing goes out.
TEST_F(PgpSendFormTest, AReplyToSeveralAddressesIsEncryptedForEach) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  // The reply values are globals the form picks up, so they are set before it is made.
  ReplyToAddress() = QStringLiteral("bob@example.org, ann@example.org");
  ReplySubject() = QStringLiteral("Re:  Plans");
  {
    TMailPgpSendForm form(*data_, document_, window_.get());
    form.FormShow();
    dialogs_.AnswerMessage(ui::mrOk);
    QTest::mouseClick(form.MlSendBtnOk, Qt::LeftButton);
    EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  }
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].recipients, (QList<QByteArray>{"bob@example.org", "ann@example.org"}));
  const QByteArray read = GpgRead(Body(records[0].data));
  EXPECT_TRUE(read.startsWith("Dear Bob,\nthe plans follow.\n")) << read.toStdString();
  // gpg writes one ENC_TO line for each key a message is encrypted to: two lines mean Bob's and
  // Ann's, whichever of them decrypts it.
  EXPECT_EQ(read.count("[GNUPG:] ENC_TO "), 2) << read.toStdString();

  ReplyToAddress() = QStringLiteral("bob@example.org, nobody@example.org");
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  dialogs_.AnswerMessage(ui::mrOk);
  QTest::mouseClick(form.MlSendBtnOk, Qt::LeftButton);
  EXPECT_THAT(dialogs_.Messages().last().toStdString(), testing::HasSubstr("nobody@example.org"));
  // Still the one mail from the first half: Bob has a key, but he gets nothing either when another
  // address on the list has none.
  EXPECT_EQ(recorder.Records().size(), 1);
  // TearDown does not reset the reply values, so they are cleared here to keep them out of the
  // next test's form.
  ReplyToAddress().clear();
  ReplySubject().clear();
}

TEST_F(PgpSendFormTest, RefusedIdentitiesAndFailedEncryptionSendNothing) {
  kw::test::SmtpRecorder recorder;
  AddAccount(recorder.Server());
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  // Dan's identity has no key in the ring: To stays empty.
  dialogs_.AnswerMessage(ui::mrOk);
  // The refusal appears during the pick itself, which is why its answer is queued before this
  // call.
  Pick(form, QStringLiteral("Brown"));
  EXPECT_EQ(dialogs_.Messages(), QStringList{"The PGP user ID \"Dan Brown <dan@example.org>\"\r\nis not in the public key "
                                             "ring \"" + gpg_.Pubring + "\""});
  EXPECT_TRUE(form.MlSendEditTo->text().isEmpty());

  // A typed address without a key: "PGP could not create output file" and GnuPG's reason; the
  // window stays with what was typed, nothing is sent or filed.
  QTest::keyClicks(form.MlSendEditTo, QStringLiteral("carol@example.org"));
  QTest::keyClicks(form.MlSendEditSubject, QStringLiteral("Plans"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_THAT(dialogs_.Messages().last().toStdString(),
              testing::StartsWith("PGP could not create output file\r\n\r\n"));
  // Zero is a dialog's result before anything closes it, so this shows that the window neither
  // accepted nor cancelled.
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(form.MlSendEditTo->text(), QStringLiteral("carol@example.org"));
  EXPECT_EQ(form.MlSendEditSubject->text(), QStringLiteral("Plans"));
  EXPECT_TRUE(form.MlSendBtnOk->isEnabled());
  EXPECT_TRUE(form.GroupBox->isEnabled());

  // A wrong pass phrase: the same; a cancelled prompt closes the window.
  TMailPgpSendForm signing(*data_, document_, window_.get());
  signing.FormShow();
  Pick(signing, QStringLiteral("Jones"));
  signing.CkBxPgpSign->setChecked(true);
  SetSetting(38, QStringLiteral("1"));
  AnswerPassPhrase(dialogs_, QStringLiteral("wrong phrase"), &prompts_);
  dialogs_.AnswerMessage(ui::mrOk);
  signing.MlSendBtnOkClick();
  EXPECT_THAT(dialogs_.Messages().last().toStdString(), testing::StartsWith("PGP could not create output file"));
  EXPECT_EQ(signing.result(), 0);
  EXPECT_EQ(signing.MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  EXPECT_TRUE(PgpPassPhrase().isEmpty()) << "a refused pass phrase is remembered";
  // No own user ID: signing is refused, neither done by whichever secret key comes first nor left out.
  SetSetting(36, QString());
  // The correct phrase is offered this time, so the refusal can only come from the missing user
  // ID.
  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  dialogs_.AnswerMessage(ui::mrOk);
  signing.MlSendBtnOkClick();
  EXPECT_THAT(dialogs_.Messages().last().toStdString(), testing::StartsWith("PGP could not create output file"));
  EXPECT_EQ(signing.result(), 0);
  // The ID is put back so that the next attempt fails on the cancelled prompt and not on the
  // missing ID again.
  SetSetting(36, kAnnId);
  dialogs_.AnswerInput(std::nullopt);
  dialogs_.OnModal([](QDialog&) { return int(ui::mrCancel); });
  signing.MlSendBtnOkClick();
  EXPECT_EQ(signing.result(), ui::mrCancel);
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

TEST_F(PgpSendFormTest, FailedSendKeepsTheDocumentAndFilesNothing) {
  // No server listens there.
  const kw::test::UnusedPort down;
  AddAccount(down.Host());
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  Pick(form, QStringLiteral("Jones"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  // The wording of a network error is not fixed here; it only has to differ from the success
  // message.
  EXPECT_NE(dialogs_.Messages()[0], QStringLiteral("    Email sent!    "));
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(form.MlSendBtnOk->isEnabled());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
}

// Another key with the contact's user ID, mailed in by anyone: nothing is encrypted or sent until
// the user picks one in the choice window, which shows each key whole; Cancel there sends nothing
// and asks no pass phrase; the key picked is the one the mail is for.
TEST_F(PgpSendFormTest, SeveralKeysOfTheContactAreForTheUserToChoose) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  const QString ring = dir_.filePath(QStringLiteral("pubring.kbx"));
  // Another key is about to be added, and the shared ring must not keep it: every later lookup of
  // Bob would then find two keys. The setting is changed before pgp is built, because FromLines
  // reads it at that moment.
  ASSERT_TRUE(QFile::copy(gpg_.Pubring, ring));
  SetSetting(33, ring);
  const TPgpProgram pgp(TPgpSettings::FromLines(*settings_));
  OtherKeys keys;
  const QString mallory = keys.Add(pgp, kBobId);
  const QList<TGpgKey> candidates = pgp.EncryptionKeys(kBobId);
  ASSERT_EQ(candidates.size(), 2);
  const QString bobFingerprint = candidates[0].Fingerprint;
  // Pins the order of the list: entry 0 is Bob's own key and entry 1 the added one. The row
  // comparison and the later pick depend on it.
  ASSERT_EQ(candidates[1].Fingerprint, keys.Fingerprint(mallory));

  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  Pick(form, QStringLiteral("Jones"));
  ASSERT_EQ(form.MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  QTest::keyClicks(form.MlSendEditSubject, QStringLiteral("Plans"));
  form.CkBxPgpSign->setChecked(true);
  // Empties the record of gpg's command lines, so the search for --encrypt below sees only what
  // the next click ran.
  QFile::resize(gpg_.Record, 0);
  QStringList shown;
  dialogs_.OnModal([&](QDialog& dialog) {
    auto& choice = dynamic_cast<TPgpKeyChoiceForm&>(dialog);
    EXPECT_EQ(choice.windowTitle(), QStringLiteral("  Choose the PGP Key"));
    for (int row = 0; row < choice.LvKeys->topLevelItemCount(); ++row) {
      QStringList cells;
      // The columns are key ID, fingerprint, creation date and user ID. Joined with '|', a row can
      // be compared in one step.
      for (int column = 0; column < 4; ++column) cells << choice.LvKeys->topLevelItem(row)->text(column);
      shown << cells.join('|');
    }
    EXPECT_FALSE(choice.BtnOK->isEnabled()) << "a key was chosen for the user";
    QTest::mouseClick(choice.BtnCancel, Qt::LeftButton);
    return dialog.result();
  });
  form.MlSendBtnOkClick();
  ASSERT_EQ(shown.size(), 2);
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(shown[row], QStringLiteral("0x") + candidates[row].KeyId + '|' + FingerprintText(candidates[row].Fingerprint) +
                              '|' + KeyCreationDate(candidates[row]) + '|' + kBobId);
  // The key choice comes before the pass phrase, so cancelling it leaves no prompt title behind.
  EXPECT_TRUE(prompts_.isEmpty());
  EXPECT_FALSE(kw::test::ReadFile(gpg_.Record).contains("--encrypt\n"));
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(form.MlSendEditSubject->text(), QStringLiteral("Plans"));
  EXPECT_TRUE(form.MlSendBtnOk->isEnabled());

  // Picked with the mouse: Bob's own key, whichever is newer.
  dialogs_.OnModal([&](QDialog& dialog) {
    auto& choice = dynamic_cast<TPgpKeyChoiceForm&>(dialog);
    // The row is found by fingerprint, in column 1, because both keys carry the same user ID.
    QTreeWidgetItem* bob = choice.LvKeys->findItems(FingerprintText(bobFingerprint), Qt::MatchExactly, 1).value(0);
    EXPECT_NE(bob, nullptr);
    // Without the row the modal window still has to end, so the handler cancels instead of using a
    // null pointer. The int cast gives both returns the same type, which the lambda needs.
    if (!bob) return int(ui::mrCancel);
    // Item views take mouse events on their viewport, and visualItemRect gives its coordinates.
    QTest::mouseClick(choice.LvKeys->viewport(), Qt::LeftButton, {}, choice.LvKeys->visualItemRect(bob).center());
    QTest::mouseClick(choice.BtnOK, Qt::LeftButton);
    return dialog.result();
  });
  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(prompts_, QStringList{"Sign PGP message"});
  // A single message in the whole list also shows that the cancelled attempt raised none.
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("    Email sent!    ")});
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  const QString received = dir_.filePath(QStringLiteral("received.asc"));
  WriteFile(received, Body(records[0].data));
  // Checked from both sides: the added key cannot open the letter, and Bob's can.
  EXPECT_FALSE(keys.Opens(mallory, received));
  EXPECT_TRUE(GpgRead(Body(records[0].data)).startsWith("Dear Bob,"));
}

// A Mixmaster installation whose program is the recording stand-in, run in the recording terminal.
class MixChainSendTest : public PgpSendFormTest {
 protected:
  void SetUp() override {
    PgpSendFormTest::SetUp();
    mix_ = dir_.filePath(QStringLiteral("Mix"));
    ASSERT_TRUE(QDir().mkpath(mix_));
    ASSERT_TRUE(QFile::copy(kw::test::SourcePath(QStringLiteral("tests/peers/mix_record.sh")), mix_ + "/mix"));
    // The order of these lines matters: a remailer's position, counted from one, is the number
    // later passed to the program, so cat is 3.
    WriteFile(mix_ + "/type2.lis",
              "anon anon@a.example 1f 2.9\nbunker b@b.example 2f 2.9\ncat c@c.example 3f 2.9\ndog d@d.example 4f 2.9\n");
    WriteFile(mix_ + "/pubring.mix", "keys\n");
    WriteFile(mix_ + "/mixrand.bin", "seed");
    SetSetting(40, mix_ + "/mix");
    // The variables are read when a form is made, so they must be set before a test builds one.
    // The recording programs find their paths through them as well.
    for (const auto& [name, value] :
         {std::pair<const char*, QString>{"MIXPATH", mix_}, {"MIX_RECORD", dir_.filePath(QStringLiteral("mixrecord"))},
          {"KW_TERMINAL", kw::test::SourcePath(QStringLiteral("tests/peers/terminal_record.sh"))}})
      qputenv(name, value.toUtf8());
  }
  void TearDown() override {
    // The environment belongs to the whole process. MIX_NO_OUTPUT is cleared here too, in case a
    // test stops before doing so itself.
    for (const char* name : {"MIXPATH", "MIX_RECORD", "KW_TERMINAL", "MIX_NO_OUTPUT"}) qunsetenv(name);
    PgpSendFormTest::TearDown();
  }
  static void AddRemailer(TMailPgpSendForm& form, int row) {
    form.MixChain->LvMix->setCurrentItem(form.MixChain->LvMix->topLevelItem(row));
    form.MixChain->BtnMixAddClick();
  }
  static QStringList Chain(const TMailPgpSendForm& form) { return form.MixChain->Chain(); }

  QString mix_;
};

TEST_F(MixChainSendTest, SendsThePacketToTheFirstRemailerAndKeepsTheChain) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  AddAccount(recorder.Server());
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  EXPECT_EQ(form.MixChain->LblMix->text(), QStringLiteral("MixMaster Chain"));
  ASSERT_EQ(form.MixChain->LvMix->topLevelItemCount(), 4);
  EXPECT_EQ(form.MixChain->LvMix->topLevelItem(2)->text(1), QStringLiteral("c@c.example"));
  // The chain is edited: the same remailer may come twice, a seventh is refused, Up and Down move.
  for (int row : {0, 2, 3, 3, 1, 0, 2}) AddRemailer(form, row);
  // Rows 0, 2, 3, 3, 1, 0 give these six names; the last add, row 2, would have been a second cat
  // and is dropped.
  EXPECT_EQ(Chain(form), (QStringList{"anon", "cat", "dog", "dog", "bunker", "anon"}));
  // Row 3 is removed three times, taking dog, bunker and anon in turn and leaving anon, cat, dog.
  // The row is selected anew each time, so the test does not depend on where a removal leaves the
  // selection.
  form.MixChain->LbMix->setCurrentRow(3);
  form.MixChain->BtnMixRemoveClick();
  form.MixChain->LbMix->setCurrentRow(3);
  form.MixChain->BtnMixRemoveClick();
  form.MixChain->LbMix->setCurrentRow(3);
  form.MixChain->BtnMixRemoveClick();
  // From anon, cat, dog: Down gives cat, anon, dog; Up restores it; the second Up changes nothing;
  // the last Down leaves anon in row 1. The selection has to travel with the name for this to
  // work.
  form.MixChain->LbMix->setCurrentRow(0);
  form.MixChain->BtnMixDownClick();
  form.MixChain->BtnMixUpClick();
  form.MixChain->BtnMixUpClick();  // already first
  form.MixChain->BtnMixDownClick();
  EXPECT_EQ(form.MixChain->LbMix->currentRow(), 1);
  EXPECT_EQ(Chain(form), (QStringList{"cat", "anon", "dog"}));
  // A chain and attachments exclude each other.
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnAttachFilesClick();
  EXPECT_EQ(dialogs_.Messages(), QStringList{"Cannot use Attached Files with a MixMaster chain"});

  Pick(form, QStringLiteral("Jones"));
  // A semicolon, quotes and a space would split the command if a shell took the subject apart. It
  // must arrive as one argument.
  form.MlSendEditSubject->setText(QStringLiteral("Plans; \"now\""));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("    Email sent!    "));
  const QStringList args = QString::fromUtf8(ReadFile(dir_.filePath(QStringLiteral("mixrecord.args")))).split('\n');
  // Eleven arguments, each ending in a newline, so the split gives a twelfth, empty part.
  ASSERT_EQ(args.size(), 12) << args.join('|').toStdString();
  EXPECT_TRUE(args[0].endsWith("/theFile") && args[0].startsWith(dir_.filePath(QStringLiteral("pgptmp/"))));
  EXPECT_TRUE(args[4].endsWith("/MixFile"));
  EXPECT_EQ(args.mid(1, 3), (QStringList{"-s", "Plans; \"now\"", "-o"}));
  // After the chain length, 3, come 3 1 4 minus nothing but the length: the tail reads length 3
  // only if the chain is
  EXPECT_EQ(args.mid(5), (QStringList{"-to", "bob@example.org", "-l", "3", "1", "4", ""}));
  const QByteArray input = ReadFile(dir_.filePath(QStringLiteral("mixrecord.input")));
  EXPECT_TRUE(input.startsWith("-----BEGIN PGP MESSAGE-----\n")) << input.toStdString();

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  // The envelope names only the first remailer. Bob's address went to the mix program and must not
  // appear as a recipient here.
  EXPECT_EQ(records[0].recipients, QList<QByteArray>{"c@c.example"});
  const QByteArray body = Body(records[0].data);
  EXPECT_TRUE(body.startsWith("::\nRemailer-Type: Mixmaster")) << body.toStdString();
  EXPECT_THAT(body.toStdString(), testing::HasSubstr(input.toStdString()));
  EXPECT_TRUE(GpgRead(input).startsWith("Dear Bob,\nthe plans follow.\n"));
  EXPECT_EQ(Sql(QStringLiteral("select SenderAddress, Subject from email")), QStringLiteral("c@c.example|Plans; \"now\""));
  // Each name is followed by a space, the last one too. The stale chain in the next test is
  // written in the same form.
  EXPECT_EQ(SettingsMemo->Line(41), QStringLiteral("cat anon dog "));

  // The chain comes back in the next window.
  TMailPgpSendForm next(*data_, document_, window_.get());
  // FormShow has not run yet, so the constructor is what loads the kept chain.
  EXPECT_EQ(Chain(next), (QStringList{"cat", "anon", "dog"}));
  dialogs_.AnswerMessage(ui::mrOk);
  next.MixChain->LbMix->clear();
  // The exclusion is now tried from the other side: with a file already listed, adding a remailer
  // is refused and the chain stays empty.
  next.MlSendListBoxAttachedFiles->addItem(QStringLiteral("/etc/hostname"));
  AddRemailer(next, 0);
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("Cannot use Mixmaster with Attached Files"));
  EXPECT_TRUE(Chain(next).isEmpty());
}

TEST_F(MixChainSendTest, AFailedWrapSendsNothingButKeepsTheChain) {
  kw::test::SmtpRecorder recorder;
  AddAccount(recorder.Server());
  qputenv("MIX_NO_OUTPUT", "1");
  TMailPgpSendForm form(*data_, document_, window_.get());
  form.FormShow();
  AddRemailer(form, 1);
  Pick(form, QStringLiteral("Jones"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("MixMaster could not create output file"));
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(form.MlSendEditTo->text(), QStringLiteral("bob@example.org"));
  // The chain is stored even though the wrap failed, so the user does not have to build it again.
  EXPECT_EQ(SettingsMemo->Line(41), QStringLiteral("bunker "));
  // A kept chain whose first remailer left the list has nowhere to go.
  qunsetenv("MIX_NO_OUTPUT");
  SetSetting(41, QStringLiteral("gone anon "));
  TMailPgpSendForm stale(*data_, document_, window_.get());
  stale.FormShow();
  // A name missing from the list is still shown. It is only refused on sending, when its address
  // is needed.
  EXPECT_EQ(Chain(stale), (QStringList{"gone", "anon"}));
  Pick(stale, QStringLiteral("Jones"));
  dialogs_.AnswerMessage(ui::mrOk);
  // Putting a mail in the OutBox wraps it as well, so the unknown remailer stops it before a row
  // is filed.
  stale.BtnOutBoxClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("The remailer \"gone\" is not in the remailer list type2.lis"));
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("select count(*) from email")), QStringLiteral("0"));
  // Without the installation the chain is not offered and the send is plain PGP.
  qunsetenv("MIXPATH");
  TMailPgpSendForm plain(*data_, document_, window_.get());
  EXPECT_EQ(plain.MixChain->LblMix->text(), QStringLiteral("  MixMaster not installed  "));
  EXPECT_EQ(plain.MixChain->LvMix->topLevelItemCount(), 0);
  EXPECT_FALSE(plain.MixChain->HasChain());
}

}  // namespace
}  // namespace kw::mail::test
