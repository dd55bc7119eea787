// The PGP actions of the Email tab and the editor menu on GnuPG: a received encrypted and signed
// message decrypted in the view with its signature report, a key in a message added to the ring,
// the own public key inserted into a document; the pass phrase remembered or asked, never on a
// command line.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QFileInfo>
#include <gmock/gmock.h>

#include "mail/MailText.h"
#include "mail/ui/PgpActions.h"
#include "mail/ui/PgpKeyChoiceFrm.h"
#include "platform/core/LongAction.h"
#include "platform/ui/InputHold.h"
#include "platform/core/SuiteGlobals.h"
#include "tests/mail/GnuPG.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

class PgpActionsTest : public MailTabFixture {
 protected:
  void SetUp() override {
    MailTabFixture::SetUp();
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("pgptmp")));
    ringCopy_ = dir_.filePath(QStringLiteral("pubring.kbx"));
    QFile::copy(gpg_.Pubring, ringCopy_);
    const TPgpSettings s = gpg_.Settings(dir_.filePath(QStringLiteral("pgptmp")));
    SetSetting(32, s.PgpExe);
    SetSetting(33, ringCopy_);
    SetSetting(34, s.Secring);
    SetSetting(35, s.TempDir);
    SetSetting(36, kAnnId);
    PgpPassPhrase().clear();
  }
  void TearDown() override {
    PgpPassPhrase().clear();
    EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("wrong phrase")));
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("pgptmp"))).isEmpty());
    MailTabFixture::TearDown();
  }
  // Shows a received message whose body is `body`.
  void Show(const QByteArray& body) {
    AddMessage(QStringLiteral("InBox"), QStringLiteral("bob@example.org"), QStringLiteral("Secret"),
               "From: bob@example.org\r\nTo: ann@example.org\r\nSubject: Secret\r\n\r\n" + body);
    SelectFolder(QStringLiteral("InBox"));
  }
  QByteArray SignedForAnn(const QByteArray& text) const {
    return gpg_.Gpg({QStringLiteral("--passphrase"), kBobPassPhrase, QStringLiteral("--local-user"), kBobId,
                     QStringLiteral("--recipient"), kAnnId, QStringLiteral("--trust-model"), QStringLiteral("always"),
                     QStringLiteral("--armor"), QStringLiteral("--sign"), QStringLiteral("--encrypt")},
                    text);
  }

  // Clicks the Email tab's add-key button and answers its question with `answer`; the question.
  QString AddKeyAnswering(int answer) {
    const qsizetype before = dialogs_.Messages().size();
    dialogs_.AnswerMessage(answer);
    tab_->BtnAddPgpKey->click();
    EXPECT_EQ(dialogs_.Messages().size(), before + 1);
    return dialogs_.Messages().value(before);
  }

  // A key of `userId` made in a home of its own, added to no ring of the user's; its home.
  QString MadeElsewhere(OtherKeys& keys, const QString& userId) {
    TPgpSettings elsewhere = TPgpSettings::FromLines(*settings_);
    elsewhere.Pubring = dir_.filePath(QStringLiteral("elsewhere.kbx"));
    return keys.Add(TPgpProgram(elsewhere), userId);
  }

  const GnuPGHome& gpg_ = SharedGnuPG();
  QString ringCopy_;
  QStringList prompts_;
};

TEST_F(PgpActionsTest, DecryptsTheShownMessageWithItsSignatureReport) {
  Show("Hello Ann,\r\nsee below.\r\n\r\n" + SignedForAnn("Meet at noon.\nBring the plans.\n") + "\r\n-- \r\nBob\r\n");
  ASSERT_TRUE(tab_->BtnDecrypt->isEnabled());
  // A wrong pass phrase: the message stays as it was, nothing is remembered.
  SetSetting(38, QStringLiteral("1"));
  const QString before = tab_->MlRichEdit->Text();
  AnswerPassPhrase(dialogs_, QStringLiteral("wrong phrase"), &prompts_);
  dialogs_.AnswerMessage(ui::mrOk);
  tab_->BtnDecrypt->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::StartsWith("Could not decrypt this email message\r\n\r\n"));
  EXPECT_EQ(tab_->MlRichEdit->Text(), before);
  EXPECT_EQ(tab_->MlRichEdit->SelLength(), 0);
  EXPECT_TRUE(PgpPassPhrase().isEmpty());

  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  tab_->BtnDecrypt->click();
  const QStringList lines = tab_->MlRichEdit->Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 6) << tab_->MlRichEdit->Text().toStdString();
  EXPECT_EQ(lines.mid(0, 4), (QStringList{"Meet at noon.", "Bring the plans.", QString(), QString()}));
  EXPECT_EQ(lines[4], "Good signature from user \"" + kBobId + "\".");
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Signature made ")));
  EXPECT_EQ(prompts_, (QStringList{"Decrypt PGP message", "Decrypt PGP message"}));
  // Remembered: the next decryption asks nothing.
  EXPECT_EQ(PgpPassPhrase(), kAnnPassPhrase);
  SelectFolder(QStringLiteral("InBox"));
  tab_->BtnDecrypt->click();
  EXPECT_EQ(prompts_.size(), 2);
  EXPECT_EQ(tab_->MlRichEdit->Text().split(QStringLiteral("\r\n"))[0], QStringLiteral("Meet at noon."));
}

// A small armored message may unpack to far more than the view shows: the decrypted text is read
// and shown within the view's caps, noted, never cut inside a letter, the signature report kept.
struct DecryptedCase {
  const char* name;
  QByteArray plain;
  QString firstLine;  // shown whole, or as the start of the first line when it is cut
  qsizetype bodyLines;  // 0: one line shown as lines of at most the longest, as many as fit
  QStringList notes;
};
void PrintTo(const DecryptedCase& c, std::ostream* os) { *os << c.name; }

const QString kTooLong = QStringLiteral("[This message is too long to be shown whole");
const QString kTooManyMarks = QStringLiteral("[Some letters of this message carry more than 30 marks");
const QString kParted = QStringLiteral("[Some lines of this message are longer than");

class PgpDecryptedText : public PgpActionsTest, public testing::WithParamInterface<DecryptedCase> {};

INSTANTIATE_TEST_SUITE_P(
    Shapes, PgpDecryptedText,
    testing::Values(
        DecryptedCase{"ManyLinesAndStackedMarks",
                      ("a" + QString(40, QChar(0x301)) + "\n").toUtf8() + QByteArray("ok\r\n").repeated(150000),
                      "a" + QString(30, QChar(0x301)), kMaxViewLines, {kTooLong, kTooManyMarks}},
        // Read in bytes up to the middle of a letter of two.
        DecryptedCase{"OneHugeLine", "x" + QString(8000000, QChar(0xE9)).toUtf8(), "x" + QString(1000, QChar(0xE9)), 0,
                      {kTooLong, kParted}}),
    [](const testing::TestParamInfo<DecryptedCase>& info) { return std::string(info.param.name); });

TEST_P(PgpDecryptedText, IsShownWithinTheViewsCaps) {
  const DecryptedCase& c = GetParam();
  Show(SignedForAnn(c.plain));
  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  tab_->BtnDecrypt->click();
  const QString text = tab_->MlRichEdit->Text();
  EXPECT_LE(text.size(), kMaxViewCharacters);
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  const qsizetype bodyLines = c.bodyLines > 0 ? c.bodyLines : lines.indexOf(QString());
  ASSERT_EQ(lines.size(), bodyLines + 2 * c.notes.size() + 4) << text.left(200).toStdString();
  EXPECT_TRUE(lines[0].startsWith(c.firstLine));
  if (c.bodyLines == 0) {
    ASSERT_GT(bodyLines, 1);
    const QString body = lines.mid(0, bodyLines).join(QString());
    EXPECT_EQ(body.size() - 1, body.count(QChar(0xE9))) << "a letter was read as bytes";
    for (qsizetype i = 0; i < bodyLines - 1; ++i) EXPECT_EQ(lines[i].size(), kMaxViewLineCharacters) << i;
  } else {
    EXPECT_EQ(lines[c.bodyLines - 1], QStringLiteral("ok"));
  }
  for (qsizetype i = 0; i < c.notes.size(); ++i) {
    EXPECT_EQ(lines[bodyLines + 2 * i], QString());
    EXPECT_TRUE(lines[bodyLines + 2 * i + 1].startsWith(c.notes[i])) << lines[bodyLines + 2 * i + 1].left(80).toStdString();
  }
  const QStringList signature = lines.mid(bodyLines + 2 * c.notes.size());
  EXPECT_EQ(signature.mid(0, 3), (QStringList{QString(), QString(), "Good signature from user \"" + kBobId + "\"."}));
  EXPECT_TRUE(signature.value(3).startsWith(QStringLiteral("Signature made ")));
}

// A remembered pass phrase is forgotten only when it may be why a run failed: a message for a key
// the user does not have fails with the right one.
TEST_F(PgpActionsTest, AFailureThatIsNotThePassPhraseKeepsTheRememberedOne) {
  Show(gpg_.Gpg({QStringLiteral("--recipient-file"), gpg_.CarolKey, QStringLiteral("--armor"), QStringLiteral("--encrypt")},
                "For Carol\n"));
  SetSetting(38, QStringLiteral("1"));
  PgpPassPhrase() = kAnnPassPhrase;
  dialogs_.AnswerMessage(ui::mrOk);
  tab_->BtnDecrypt->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(), testing::StartsWith("Could not decrypt this email message"));
  EXPECT_EQ(PgpPassPhrase(), kAnnPassPhrase);
}

// gpg lets events in while it runs: a click on another folder meanwhile is held, and the decrypted
// text goes to the message it was asked for.
TEST_F(PgpActionsTest, InputDuringTheRunIsHeldAndTheTextGoesToItsMessage) {
  AddMessage(QStringLiteral("Trash"), QStringLiteral("eve@example.org"), QStringLiteral("Other"), "Subject: Other\r\n\r\nother\r\n");
  Show(SignedForAnn("Meet at noon.\n"));
  // A gpg that tells when it decrypts and goes on when told to.
  const QString running = dir_.filePath(QStringLiteral("running")), go = dir_.filePath(QStringLiteral("go"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
  const QString wrapper = dir_.filePath(QStringLiteral("bin/gpg"));
  kw::test::WriteFile(wrapper, ("#!/bin/sh\ncase \" $* \" in *\" --decrypt \"*) : > '" + running + "'; while [ ! -e '" + go +
                                "' ]; do sleep 0.05; done;; esac\nexec '" + gpg_.Settings(QString()).PgpExe + "' \"$@\"\n")
                                   .toUtf8());
  QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SetSetting(32, wrapper);
  bool clicked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (clicked || !QFileInfo::exists(running)) return;
    clicked = true;
    QTreeWidgetItem* trash = tab_->MlTreeView->findItems(QStringLiteral("Trash"), Qt::MatchExactly).value(0);
    QTest::mouseClick(tab_->MlTreeView->viewport(), Qt::LeftButton, {}, tab_->MlTreeView->visualItemRect(trash).center());
    kw::test::WriteFile(go, {});
  });
  watch.start(10);
  AnswerPassPhrase(dialogs_, kAnnPassPhrase, &prompts_);
  tab_->BtnDecrypt->click();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(tab_->SelectedFolder(), QStringLiteral("InBox"));
  EXPECT_EQ(tab_->MlRichEdit->Text().split(QStringLiteral("\r\n"))[0], QStringLiteral("Meet at noon."));
  EXPECT_EQ(dialogs_.Unexpected(), QStringList());
}

struct BlockCase {
  const char* name;
  QByteArray body;
  QString message;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class PgpBlocks : public PgpActionsTest, public testing::WithParamInterface<BlockCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, PgpBlocks,
    testing::Values(
        BlockCase{"NoMessageBlock", "just text\r\n", "No PGP MESSAGE in this email"},
        BlockCase{"MessageWithoutEnd", "-----BEGIN PGP MESSAGE-----\r\n\r\nhQ\r\n",
                  "The END descriptor is missing\r\nfrom the PGP message block"},
        BlockCase{"EndBeforeBegin", "-----END PGP MESSAGE-----\r\n-----BEGIN PGP MESSAGE-----\r\n",
                  "The END descriptor is missing\r\nfrom the PGP message block"},
        BlockCase{"NoKeyBlock", "just text\r\n", "No PGP key block in this email"},
        BlockCase{"KeyWithoutEnd", "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQ\r\n",
                  "The END descriptor is missing\r\nfrom the PGP public key block"}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_P(PgpBlocks, AreReportedBeforeAnythingRuns) {
  Show(GetParam().body);
  QFile::resize(gpg_.Record, 0);
  dialogs_.AnswerMessage(ui::mrOk);
  if (GetParam().message.contains(QStringLiteral("key"))) tab_->BtnAddPgpKey->click();
  else tab_->BtnDecrypt->click();
  EXPECT_EQ(dialogs_.Messages(), QStringList{GetParam().message});
  EXPECT_TRUE(kw::test::ReadFile(gpg_.Record).isEmpty());
}

TEST_F(PgpActionsTest, AddsTheKeyOfTheMessageAndInsertsTheOwnKey) {
  const QByteArray carol = kw::test::ReadFile(gpg_.CarolKey);
  Show("Here is my key:\r\n\r\n" + carol + "\r\n" + carol + "\r\nCarol\r\n");
  // Asked first, with the key's fingerprint and user ID; no other key has that user ID.
  const TGpgKey mailed = TPgpProgram(TPgpSettings::FromLines(*settings_)).KeysInFile(gpg_.CarolKey).value(0);
  ASSERT_FALSE(mailed.Fingerprint.isEmpty());
  dialogs_.AnswerMessage(ui::mrYes);
  tab_->BtnAddPgpKey->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_EQ(dialogs_.Messages()[0], QStringList({"Add this PGP key to the public key ring?", QString(),
                                                 "Key ID: 0x" + mailed.KeyId,
                                                 "Fingerprint: " + FingerprintText(mailed.Fingerprint),
                                                 "Created: " + KeyCreationDate(mailed), "User ID: " + kCarolId})
                                        .join(QStringLiteral("\r\n")));
  EXPECT_EQ(dialogs_.Captions(), QStringList{"Confirm"});
  EXPECT_EQ(TPgpProgram(TPgpSettings::FromLines(*settings_)).PublicKeyIdentities(),
            (QStringList{QString(), kAnnId, kBobId, kCarolId}));
  EXPECT_EQ(tab_->MlRichEdit->SelLength(), 0);

  words::TkwRichEdit document;
  document.SetText(QStringLiteral("Dear Carol,"));
  document.show();
  // gpg's run lets events in: typing then goes nowhere, not even after the run, and no timed
  // action may start.
  bool heldDuringRun = false;
  QTimer::singleShot(0, &document, [&] {
    heldDuringRun = kw::core::LongActionRunning() && ui::TInputHold::Holds(&document);
    kw::test::QueueKey(&document, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
  });
  int changes = 0;
  QObject::connect(&document, &richedit::TRichEdit::Change, &document, [&] { ++changes; });
  InsertOwnPublicKey(document);
  EXPECT_EQ(changes, 1) << "the key goes in as one edit";
  const QString text = document.Text();
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(heldDuringRun);
  EXPECT_EQ(document.Text(), text);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Dear Carol,\r\n-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n")));
  EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("-----END PGP PUBLIC KEY BLOCK-----")));

  SetSetting(36, QStringLiteral("Nobody Known"));
  dialogs_.AnswerMessage(ui::mrOk);
  InsertOwnPublicKey(document);
  EXPECT_EQ(dialogs_.Messages().mid(1), QStringList{"The public key ring\r\n\"" + ringCopy_ +
                                             "\"\r\ndoes not have a key for your user ID\r\n\"Nobody Known\""});
  EXPECT_EQ(document.Text(), text);

  SetSetting(32, dir_.filePath(QStringLiteral("nopgp")));
  dialogs_.AnswerMessage(ui::mrOk);
  InsertOwnPublicKey(document);
  EXPECT_EQ(dialogs_.Messages().last(), "Can not find the PGP .exe file\r\n\"" + dir_.filePath(QStringLiteral("nopgp")) + "\"");
}

// A key made elsewhere with the user ID of a key in the ring: the question warns with the ring's
// key; No adds nothing, Yes adds it.
TEST_F(PgpActionsTest, AMailedKeyWithTheUserIdOfAnotherIsAddedOnlyAfterAWarning) {
  const TPgpProgram pgp(TPgpSettings::FromLines(*settings_));
  OtherKeys keys;
  const QString mallory = MadeElsewhere(keys, kBobId);
  const QList<TGpgKey> bob = pgp.EncryptionKeys(kBobId);
  ASSERT_EQ(bob.size(), 1);
  Show("My new key:\r\n" + kw::test::ReadFile(mallory + QStringLiteral("/key.asc")));
  const QStringList before = pgp.PublicKeyIdentities();
  for (const int answer : {ui::mrNo, ui::mrYes}) {
    const QString asked = AddKeyAnswering(answer);
    EXPECT_THAT(asked.toStdString(), testing::HasSubstr(("Fingerprint: " + FingerprintText(keys.Fingerprint(mallory)) +
                                                         "\r\n").toStdString()));
    EXPECT_THAT(asked.toStdString(),
                testing::StartsWith(("Add this PGP key to the public key ring?\r\n\r\n"
                                     "Warning: the public key ring already holds another key for the user ID \"" + kBobId +
                                   "\": key ID 0x" + bob[0].KeyId + ", fingerprint " + FingerprintText(bob[0].Fingerprint) +
                                   ". Mail to that user ID will ask which key to use; add this key only when its "
                                   "fingerprint is the one its owner gave you.\r\n\r\nKey ID: ")
                                      .toStdString()));
    EXPECT_EQ(dialogs_.Captions().last(), QStringLiteral("Warning"));
    EXPECT_EQ(pgp.EncryptionKeys(kBobId).size(), answer == ui::mrNo ? 1 : 2);
  }
  EXPECT_EQ(pgp.PublicKeyIdentities(), before + QStringList{kBobId});
}

// A "public key" block that holds a secret key (its armor line changed): GnuPG would put the key in
// the secret ring, where it could sign as the user. Nothing is added, to either ring.
TEST_F(PgpActionsTest, AMailedBlockHoldingASecretKeyAddsNothing) {
  const TPgpProgram pgp(TPgpSettings::FromLines(*settings_));
  OtherKeys keys;
  const QString mallory = MadeElsewhere(keys, QStringLiteral("ann@example.org"));
  QByteArray block = OtherKeys::Gpg(mallory, {QStringLiteral("--armor"), QStringLiteral("--export-secret-keys")}).out;
  ASSERT_TRUE(block.contains("PRIVATE KEY"));
  block.replace("PRIVATE KEY", "PUBLIC KEY");
  Show("My key:\r\n" + block);
  const QStringList before = pgp.PublicKeyIdentities();
  const QString secretBefore = pgp.ListKeys(TKeyRing::Secret, false);
  dialogs_.AnswerMessage(ui::mrYes);
  tab_->BtnAddPgpKey->click();
  EXPECT_EQ(dialogs_.Messages(), QStringList{"The key block holds a secret key, which never belongs in the public key "
                                             "ring; nothing was added."});
  EXPECT_EQ(pgp.PublicKeyIdentities(), before);
  EXPECT_EQ(pgp.ListKeys(TKeyRing::Secret, false), secretBefore);
}

// A user ID of hundreds of characters is cut to a line in the question, with its length told, so
// a key block cannot push the question's end and its buttons off the screen.
TEST_F(PgpActionsTest, ALongUserIdIsCutToALineInTheQuestion) {
  OtherKeys keys;
  const QString longId = QStringLiteral("Mallory <mallory@evil.example>") + QStringLiteral(" word").repeated(300);
  const QString mallory = MadeElsewhere(keys, longId);
  Show("My key:\r\n" + kw::test::ReadFile(mallory + QStringLiteral("/key.asc")));
  dialogs_.AnswerMessage(ui::mrNo);
  tab_->BtnAddPgpKey->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  const QStringList lines = dialogs_.Messages()[0].split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.last(), "User ID: " + longId.left(72) + "... (" + QString::number(longId.size()) + " characters)");
}

// A message with two key blocks: the first holds Carol's key twice over, the second Rex's key. The
// selection runs from the first BEGIN to the first END: the question names Carol's key, once, and
// not Rex's; No adds nothing, Yes adds Carol's key only.
TEST_F(PgpActionsTest, OnlyTheFirstKeyBlockOfTheMessageIsNamedAndAddedOnYes) {
  const TPgpProgram pgp(TPgpSettings::FromLines(*settings_));
  OtherKeys keys;
  const QString rexId = QStringLiteral("Rex <rex@example.org>");
  const QString rex = MadeElsewhere(keys, rexId);
  const TGpgKey carol = pgp.KeysInFile(gpg_.CarolKey).value(0);
  ASSERT_FALSE(carol.Fingerprint.isEmpty());
  const QByteArray carolKey = gpg_.Gpg({QStringLiteral("--dearmor")}, kw::test::ReadFile(gpg_.CarolKey));
  ASSERT_FALSE(carolKey.isEmpty());
  QByteArray twice = "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\n";
  const QByteArray base64 = (carolKey + carolKey).toBase64();
  for (qsizetype at = 0; at < base64.size(); at += 64) twice += base64.mid(at, 64) + "\r\n";
  twice += "-----END PGP PUBLIC KEY BLOCK-----\r\n";
  Show("Carol's key:\r\n" + twice + "\r\nand Rex's:\r\n" +
       OtherKeys::Gpg(rex, {QStringLiteral("--armor"), QStringLiteral("--export")}).out);
  const QStringList before = pgp.PublicKeyIdentities();
  for (const int answer : {ui::mrNo, ui::mrYes}) {
    const QString asked = AddKeyAnswering(answer);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Add this PGP key to the public key ring?\r\n"))) << asked.toStdString();
    EXPECT_EQ(asked.count("Key ID: 0x" + carol.KeyId + "\r\nFingerprint: " + FingerprintText(carol.Fingerprint)), 1);
    EXPECT_EQ(asked.count(QStringLiteral("User ID: ") + kCarolId), 1);
    EXPECT_FALSE(asked.contains(FingerprintText(keys.Fingerprint(rex)))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(rexId)) << asked.toStdString();
    EXPECT_EQ(tab_->MlRichEdit->SelLength(), 0);
    const QStringList now = pgp.PublicKeyIdentities();
    if (answer == ui::mrNo) EXPECT_EQ(now, before);
    else EXPECT_THAT(now, testing::UnorderedElementsAreArray(before + QStringList{kCarolId}));
  }
}

// A received mail holding one block of 20 keys, each with one user ID (the most the question shows),
// through the user's path: a click on the Email tab's button, the real question box, which keeps to
// the screen with its text scrolling and Yes and No in sight, a click on Yes; then every key is in
// the user's public ring. All input goes through the event queue, and the box is answered as soon
// as it shows, so no step waits for ever.
TEST_F(PgpActionsTest, ABlockOfTwentyKeysIsAskedOnTheScreenAndAddedOnYes) {
  const TPgpProgram pgp(TPgpSettings::FromLines(*settings_));
  TPgpSettings elsewhere = TPgpSettings::FromLines(*settings_);
  elsewhere.Pubring = dir_.filePath(QStringLiteral("elsewhere.kbx"));
  OtherKeys keys;  // one home, so one agent, ended with it
  QStringList ids;
  for (int i = 1; i <= 20; ++i) ids << QStringLiteral("Key %1 <key%1@example.org>").arg(i);
  const QString home = keys.Add(TPgpProgram(elsewhere), ids[0]);
  for (const QString& id : ids.mid(1)) {
    const auto made = OtherKeys::Gpg(home, {QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"), id,
                                            QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  }
  const QByteArray block = OtherKeys::Gpg(home, {QStringLiteral("--armor"), QStringLiteral("--export")}).out;
  ASSERT_EQ(block.count("-----BEGIN PGP PUBLIC KEY BLOCK-----"), 1);
  Show("Our team's keys:\r\n" + block);
  const QStringList before = pgp.PublicKeyIdentities();

  ui::DialogService* scripted = ui::InstallDialogService(nullptr);  // the real boxes
  const auto restore = qScopeGuard([scripted] { ui::InstallDialogService(scripted); });
  const QRect area = window_->screen()->availableGeometry();
  int boxes = 0;
  QString asked;
  QRect shown, yes, no;
  bool scrolls = false;
  const kw::test::TOnShown answer("QMessageBox", [&](QWidget& window) {
    auto& box = static_cast<QMessageBox&>(window);
    ++boxes;
    shown = box.frameGeometry();
    QAbstractButton* yesButton = box.button(QMessageBox::Yes);
    QAbstractButton* noButton = box.button(QMessageBox::No);
    if (!yesButton || !noButton) {
      ADD_FAILURE() << "a box without Yes and No: " << box.text().toStdString();
      box.reject();
      return;
    }
    yes = QRect(yesButton->mapToGlobal(QPoint()), yesButton->size());
    no = QRect(noButton->mapToGlobal(QPoint()), noButton->size());
    auto* view = box.findChild<QScrollArea*>(QStringLiteral("ScrolledTextArea"));
    scrolls = view && view->isVisible() && QTest::qWaitFor([view] { return view->verticalScrollBar()->maximum() > 0; });
    asked = box.text();
    kw::test::QueueClick(yesButton);
  });
  kw::test::QueueClick(tab_->BtnAddPgpKey);
  kw::test::DeliverQueuedInput();

  ASSERT_EQ(boxes, 1);
  EXPECT_TRUE(asked.startsWith(QStringLiteral("Add these 20 PGP keys to the public key ring?"))) << asked.left(200).toStdString();
  for (const QString& id : ids) EXPECT_TRUE(asked.contains(QStringLiteral("User ID: ") + id)) << id.toStdString();
  EXPECT_TRUE(area.contains(shown)) << shown.height() << " on a screen of " << area.height();
  EXPECT_TRUE(shown.contains(yes) && shown.contains(no) && area.contains(yes) && area.contains(no));
  EXPECT_TRUE(scrolls) << "the text of 20 keys is taller than the screen";
  EXPECT_THAT(pgp.PublicKeyIdentities(), testing::UnorderedElementsAreArray(before + ids));
}

// A mailed key its owner withdrew, or one past its date, is named so in the question.
class MailedKeyStateTest : public PgpActionsTest, public testing::WithParamInterface<bool> {};

TEST_P(MailedKeyStateTest, TheQuestionTellsARevokedOrExpiredKey) {
  const bool revoke = GetParam();
  TPgpSettings elsewhere = TPgpSettings::FromLines(*settings_);
  elsewhere.Pubring = dir_.filePath(QStringLiteral("elsewhere.kbx"));
  const TPgpProgram other(elsewhere);
  OtherKeys keys;
  const QString home =
      revoke ? keys.Add(other, QStringLiteral("Rex <rex@example.org>"))
             : keys.Add(other, QStringLiteral("Eve <eve@example.org>"),
                        {QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("1d")},
                        QStringLiteral("20200101T000000"));
  if (revoke) keys.Revoke(other, home);
  Show("My key:\r\n" + OtherKeys::Gpg(home, {QStringLiteral("--armor"), QStringLiteral("--export")}).out);
  dialogs_.AnswerMessage(ui::mrNo);
  tab_->BtnAddPgpKey->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  const QString asked = dialogs_.Messages()[0];
  const QString line = revoke ? QStringLiteral("Revoked: its owner has withdrawn this key; it must not be used.")
                              : QStringLiteral("Expired: this key is past its date and can no longer be used.");
  EXPECT_THAT(asked.toStdString(), testing::HasSubstr((keys.ShortId(home).mid(2) + "\r\nFingerprint: ").toStdString()));
  EXPECT_THAT(asked.toStdString(), testing::HasSubstr(("\r\n" + line + "\r\nUser ID: ").toStdString()));
  EXPECT_EQ(asked.count(QStringLiteral("Revoked: ")) + asked.count(QStringLiteral("Expired: ")), 1);
}

INSTANTIATE_TEST_SUITE_P(Mailed, MailedKeyStateTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Revoked" : "Expired"; });

}  // namespace
}  // namespace kw::mail::test
