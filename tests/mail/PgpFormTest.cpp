// The PGP keys window on GnuPG: listings, selection buttons, fingerprint, key files written, added
// and removed, conventional encryption read back by gpg.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <utility>
#include <gmock/gmock.h>

#include "mail/ui/PgpFrm.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/mail/GnuPG.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

// Each test works on its own copy of the public ring in `temp_`, so keys added or removed through
// the window don't reach the ring that `gpg_` shares between tests. The members rely on their
// order: `form_` is declared last and so destroyed first, while the scripted dialogs and the
// folder it uses still exist.
class PgpFormTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    TPgpSettings settings = gpg_.Settings(temp_.path());
    // The ring path is changed before the copy and before the form is built, because the form gets
    // its settings once, in the constructor call below. A later change to `settings_` would not
    // reach the form's own program object through this code.
    settings.Pubring = temp_.filePath(QStringLiteral("pubring.kbx"));
    QFile::copy(gpg_.Pubring, settings.Pubring);
    // Kept so that a test can build a second `TPgpProgram` on the same ring, to prepare keys
    // without the window's questions, or change one field for a form of its own.
    settings_ = settings;
    form_ = std::make_unique<TPgpForm>(TPgpProgram(settings));
  }
  void TearDown() override {
    // This is the phrase typed in the conventional encryption test. The check stands here so that
    // it runs after each test of the fixture.
    EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("file phrase")));
    // A box recorded as unexpected fails the test even when its body passed; the joined texts then
    // show which one came up.
    EXPECT_TRUE(dialogs_.Unexpected().isEmpty()) << dialogs_.Unexpected().join('\n').toStdString();
  }
  // Reads the list box anew at each call and keeps row order. A result taken before a button click
  // therefore describes the old listing, and tests call this again after each click.
  QStringList Lines() const {
    QStringList lines;
    for (int i = 0; i < form_->ListBoxKeys->count(); ++i) lines << form_->ListBoxKeys->item(i)->text();
    return lines;
  }
  // Clicks the first line that starts with `prefix` and holds `text`.
  void ClickLine(const QString& prefix, const QString& text = {}) {
    for (int i = 0; i < form_->ListBoxKeys->count(); ++i) {
      QListWidgetItem* item = form_->ListBoxKeys->item(i);
      // An empty `text` is contained in any string, so with the default argument the prefix alone
      // decides: "sec" takes the first secret key line, below the two heading lines.
      if (item->text().startsWith(prefix) && item->text().contains(text)) {
        form_->ListBoxKeys->setCurrentItem(item);
        // Making an item current in code is not a mouse click, so the form's click handler is
        // called by hand. Without it the buttons would keep the state of the previous selection.
        form_->ListBoxKeysClick();
        return;
      }
    }
    // This records a failure but doesn't stop the test; the previous selection stays, and later
    // checks may fail because of it.
    ADD_FAILURE() << "no line " << prefix.toStdString() << " " << text.toStdString();
  }
  // Packs four button states into one string so that a single comparison covers them. The order is
  // public key file, secret key file, fingerprint, remove: "1011" means that only the secret key
  // file is off.
  QString Enabled() const {
    QString flags;
    for (QPushButton* b : {form_->BtnMakePubKeyfile, form_->BtnMakeSecKeyfile, form_->BtnViewFingPrint,
                           form_->BtnRmvPubKey})
      flags += b->isEnabled() ? '1' : '0';
    return flags;
  }
  const GnuPGHome& gpg_ = SharedGnuPG();
  QTemporaryDir temp_;
  TPgpSettings settings_;
  ui::TScriptedDialogs dialogs_;
  std::unique_ptr<TPgpForm> form_;
};

// A row names its button by a pointer to member, because no form exists yet when the table is
// written; the test applies it to the form its own SetUp made.
struct ButtonListingCase {
  const char* name;
  QPushButton* TPgpForm::*button;
  QStringList kinds;  // the first three characters of each line shown
  QString click;      // the line clicked
  QString enabled;    // then: public file, secret file, fingerprint, remove
};
// googletest finds this by argument lookup and prints the row's name in failures instead of the
// bytes of the struct.
void PrintTo(const ButtonListingCase& c, std::ostream* os) { *os << c.name; }

class PgpFormListing : public PgpFormTest, public testing::WithParamInterface<ButtonListingCase> {};

// The signature row clicks by a longer prefix than the others. Its line starts with six blanks, so
// its first three characters are just "   ", which would not tell it from another indented line.
INSTANTIATE_TEST_SUITE_P(
    Rows, PgpFormListing,
    testing::Values(
        ButtonListingCase{"PublicKeyLineEnablesThePublicButtons", &TPgpForm::BtnPubKeys,
                    {"Key", "Typ", "pub", "pub"}, "pub", "1011"},
        ButtonListingCase{"HeaderLineDisablesAll", &TPgpForm::BtnPubKeys, {"Key", "Typ", "pub", "pub"}, "Typ", "0000"},
        ButtonListingCase{"SignatureLinesAreIndentedAndDisableAll", &TPgpForm::BtnPubKeysVfy,
                    {"Key", "Typ", "pub", "   ", "pub", "   "}, "      sig", "0000"},
        ButtonListingCase{"SecretKeyLineEnablesTheSecretFile", &TPgpForm::BtnSecKeys, {"Key", "Typ", "sec", "sec"}, "sec",
                    "0100"}),
    [](const testing::TestParamInfo<ButtonListingCase>& info) { return std::string(info.param.name); });

TEST_P(PgpFormListing, Rows) {
  (form_.get()->*GetParam().button)->click();
  QStringList kinds;
  for (const QString& line : Lines()) kinds << line.left(3);
  EXPECT_EQ(kinds, GetParam().kinds);
  // A fresh listing has no line chosen yet, so the four buttons must be off here. This also shows
  // that the state checked below comes from the click.
  EXPECT_EQ(Enabled(), "0000");
  ClickLine(GetParam().click);
  EXPECT_EQ(Enabled(), GetParam().enabled);
}

// A click given while gpg lists the keys waits in the queue until the run is over; it meets the
// run's hold then and is dropped, never taken by the window after the run.
TEST_F(PgpFormTest, AClickGivenWhileGpgRunsIsNeverTakenAfter) {
  // The clicks go through the input queue to a window on screen, unlike the direct `click()` calls
  // of the other tests, so the window must be exposed first.
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  kw::test::QueueClick(form_->BtnPubKeys);
  // Both clicks are queued before either is delivered. The second is thus already waiting when the
  // first one starts gpg.
  kw::test::QueueClick(form_->BtnSecKeys);
  kw::test::DeliverQueuedInput();
  QStringList kinds;
  for (const QString& line : Lines()) kinds << line.left(3);
  // Had the second click been taken after the run, the listing would end in "sec" lines instead of
  // "pub" lines.
  EXPECT_EQ(kinds, (QStringList{"Key", "Typ", "pub", "pub"}));
}

TEST_F(PgpFormTest, FingerprintAndPublicKeyFileOfTheSelectedKey) {
  form_->BtnPubKeys->click();
  ClickLine(QStringLiteral("pub"), kBobId);
  form_->BtnViewFingPrint->click();
  ASSERT_GE(Lines().size(), 4);
  // The user ID starts at offset 30 of a key line, behind the type, size, key ID and date columns.
  EXPECT_EQ(Lines()[2].mid(30), kBobId);
  EXPECT_TRUE(Lines()[3].startsWith(QStringLiteral("          Key fingerprint = ")));
  // The fingerprint listing has replaced the key listing and no line in it is chosen, so the
  // buttons are off again.
  EXPECT_EQ(Enabled(), "0000");

  // The keys have to be listed and the line chosen again, since the step before left the buttons
  // off.
  form_->BtnPubKeys->click();
  ClickLine(QStringLiteral("pub"), kBobId);
  // Taken before the button is clicked, because the message quotes the whole line and not just the
  // user ID.
  const QString line = form_->ListBoxKeys->currentItem()->text();
  // Answers are scripted before the click that needs them: the click returns only when its dialogs
  // are done. The name has no extension, and the file is expected as "bobkey.asc".
  dialogs_.ChooseFile(temp_.filePath(QStringLiteral("bobkey")));
  form_->BtnMakePubKeyfile->click();
  const QString keyFile = temp_.filePath(QStringLiteral("bobkey.asc"));
  EXPECT_EQ(dialogs_.LastFileDialog().Title, QStringLiteral("Name for key file extracted from public key ring"));
  EXPECT_EQ(dialogs_.Messages(), QStringList{"The public key file\r\n\"" + keyFile + "\"\r\nfor the user ID\r\n\"" +
                                             line + "\"\r\n\r\nhas been created!"});
  EXPECT_TRUE(ReadFile(keyFile).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));

  // The name chosen gets ".asc": a file already there under that name is asked about first.
  kw::test::WriteFile(keyFile, "mine");
  const QString question = keyFile + " already exists.\r\nDo you want to replace it?";
  // "bobkey.txt" leads to "bobkey.asc": the extension typed is replaced, so the file to ask about
  // is not the one named in the chooser.
  dialogs_.ChooseFile(temp_.filePath(QStringLiteral("bobkey.txt")));
  dialogs_.AnswerMessage(ui::mrNo);
  form_->BtnMakePubKeyfile->click();
  EXPECT_EQ(dialogs_.Messages().last(), question);
  EXPECT_EQ(ReadFile(keyFile), "mine");
  dialogs_.ChooseFile(temp_.filePath(QStringLiteral("bobkey.txt")));
  dialogs_.AnswerMessage(ui::mrYes);
  form_->BtnMakePubKeyfile->click();
  // Messages pile up over the whole test. The last two must be the question and then the same
  // success text as the very first message, since ring line and key file are unchanged.
  EXPECT_EQ(dialogs_.Messages().mid(dialogs_.Messages().size() - 2), (QStringList{question, dialogs_.Messages()[0]}));
  EXPECT_TRUE(ReadFile(keyFile).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));

  // A link to nothing holds its name too: GnuPG would write where it points.
  const QString linked = temp_.filePath(QStringLiteral("linked.asc"));
  const QString elsewhere = temp_.filePath(QStringLiteral("elsewhere.asc"));
  // The link points to a file that doesn't exist. An ordinary existence check follows links and
  // would answer that nothing is there, so this case needs a check of the name itself.
  ASSERT_TRUE(QFile::link(elsewhere, linked));
  dialogs_.ChooseFile(temp_.filePath(QStringLiteral("linked.txt")));
  dialogs_.AnswerMessage(ui::mrNo);
  form_->BtnMakePubKeyfile->click();
  EXPECT_EQ(dialogs_.Messages().last(), linked + " already exists.\r\nDo you want to replace it?");
  // After "No" the link must still point to the same place, and nothing may have been written at
  // its target.
  EXPECT_EQ(QFileInfo(linked).symLinkTarget(), elsewhere);
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// GnuPG writes the key file itself under the name typed with ".asc": the real chooser checks that
// name, so a pipe there is told while the chooser is open, the name kept, and GnuPG never runs.
TEST_F(PgpFormTest, TheChooserChecksTheKeyFileGnuPGWrites) {
  // The pipe bears the name with ".asc", while the name typed below has none. Only a check of the
  // final name can find it.
  const QString pipe = temp_.filePath(QStringLiteral("bobkey.asc"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->BtnPubKeys->click();
  ClickLine(QStringLiteral("pub"), kBobId);
  ui::DialogService* const scripted = ui::InstallDialogService(nullptr);
  // The guard puts the scripted dialogs back on each way out of the test, so the real chooser
  // stays in use no longer than this test needs it.
  const auto restore = qScopeGuard([&] { ui::InstallDialogService(scripted); });
  const QString typed = temp_.filePath(QStringLiteral("bobkey"));
  // Set up before the click, because the chooser is modal and holds up the code that opened it
  // until someone has typed into it.
  const kw::test::TTypedIntoChooser chooser(typed);
  kw::test::QueueClick(form_->BtnMakePubKeyfile);
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(chooser.Shown, QStringList{"Cannot write \"" + pipe + "\": it is not an ordinary file."});
  EXPECT_EQ(chooser.Kept, typed);
  // A pipe is no regular file, so this shows that no key file has taken its place.
  EXPECT_FALSE(QFileInfo(pipe).isFile());
}

TEST_F(PgpFormTest, KeyFileAddedThenRemovedAndAKeyGnuPGKeeps) {
  // Asked first, with the key's fingerprint: No adds nothing.
  const QString fingerprint = FingerprintText(TPgpProgram(settings_).KeysInFile(gpg_.CarolKey).value(0).Fingerprint);
  dialogs_.ChooseFile(gpg_.CarolKey);
  dialogs_.AnswerMessage(ui::mrNo);
  form_->BtnAddPubKeyfile->click();
  EXPECT_EQ(dialogs_.LastFileDialog().Title, QStringLiteral("Select key file to add to public key ring"));
  ASSERT_EQ(dialogs_.Messages().size(), 1);
  EXPECT_THAT(dialogs_.Messages()[0].toStdString(),
              testing::HasSubstr(("Fingerprint: " + fingerprint + "\r\nCreated: ").toStdString()));
  // Lists the ring itself after the "No", so the check doesn't depend on what the window showed
  // before.
  form_->BtnPubKeys->click();
  EXPECT_EQ(Lines().filter(kCarolId).size(), 0);
  dialogs_.ChooseFile(gpg_.CarolKey);
  dialogs_.AnswerMessage(ui::mrYes);
  form_->BtnAddPubKeyfile->click();
  // Message 0 is the question answered with "No". From index 1 on there must be the same question
  // again and then the report of success, with nothing between them.
  EXPECT_EQ(dialogs_.Messages().mid(1), (QStringList{dialogs_.Messages()[0], "The key file\r\n\"" + gpg_.CarolKey +
                                                                             "\"\r\nhas been added to the public key ring."}));
  form_->BtnPubKeys->click();
  // Two keys come with the copied ring and the one just added makes three; the removal below
  // brings the count back to two.
  EXPECT_EQ(Lines().filter(QRegularExpression(QStringLiteral("^pub"))).size(), 3);
  ClickLine(QStringLiteral("pub"), kCarolId);
  dialogs_.AnswerMessage(ui::mrOk);
  form_->BtnRmvPubKey->click();
  EXPECT_EQ(dialogs_.Messages().last(), "Remove the public key\r\n" + kCarolId + "  ?");
  // Checked before listing again: the removed line must leave the window at once. The new listing
  // that follows then shows that the ring has lost the key too.
  EXPECT_EQ(Lines().filter(kCarolId).size(), 0);
  form_->BtnPubKeys->click();
  EXPECT_EQ(Lines().filter(QRegularExpression(QStringLiteral("^pub"))).size(), 2);

  // GnuPG keeps a key whose secret key is there: the line stays, and the reason is shown.
  ClickLine(QStringLiteral("pub"), kBobId);
  // Two answers are needed, the first for the question whether to remove the key and the second
  // for the message that it could not be done.
  dialogs_.AnswerMessage(ui::mrOk);
  dialogs_.AnswerMessage(ui::mrOk);
  form_->BtnRmvPubKey->click();
  // Only the start is compared: our own sentence and the beginning of the reason.
  EXPECT_THAT(dialogs_.Messages().last().toStdString(),
              testing::StartsWith("The public key could not be removed\r\n\r\nthere is a secret key"));
  EXPECT_EQ(Lines().filter(kBobId).size(), 1);

  // Cancelled: nothing happens.
  dialogs_.AnswerMessage(ui::mrCancel);
  form_->BtnRmvPubKey->click();
  EXPECT_EQ(Lines().filter(kBobId).size(), 1);

  // A file without a key is reported.
  WriteFile(temp_.filePath(QStringLiteral("junk.txt")), "nothing\n");
  dialogs_.ChooseFile(temp_.filePath(QStringLiteral("junk.txt")));
  dialogs_.AnswerMessage(ui::mrOk);
  form_->BtnAddPubKeyfile->click();
  EXPECT_THAT(dialogs_.Messages().last().toStdString(),
              testing::StartsWith("The key file could not be added to the public key ring\r\n\r\n"));
}

// Dialogs that run `BeforeAnswer` once, when the next message box comes up.
class TChangingDialogs : public ui::TScriptedDialogs {
 public:
  std::function<void()> BeforeAnswer;
  int MessageDlg(const QString& text, ui::TMsgDlgType type, ui::TMsgDlgButtons buttons) override {
    // The function is emptied before it runs, so a further message box, even one opened from
    // inside it, doesn't run it again. It runs after the caller has composed `text` and before the
    // answer is given, which is the moment a file could change under the question.
    if (BeforeAnswer) std::exchange(BeforeAnswer, {})();
    return TScriptedDialogs::MessageDlg(text, type, buttons);
  }
};

// The keys added are the keys shown, even when the file is replaced while the question is up; a
// pipe is refused at once, never waited on.
TEST_F(PgpFormTest, TheKeyFileAddedIsTheOneShownWhateverHappensToItMeanwhile) {
  OtherKeys keys;
  TPgpSettings elsewhere = settings_;
  // Mallory's key is made with a ring of its own. It can reach the form's ring only through the
  // key file, which is what the test looks for.
  elsewhere.Pubring = temp_.filePath(QStringLiteral("elsewhere.kbx"));
  const QString mallory = keys.Add(TPgpProgram(elsewhere), QStringLiteral("Mallory <mallory@evil.example>"));
  const QString chosen = temp_.filePath(QStringLiteral("carol.asc"));
  // A copy, because the file is overwritten later and the original belongs to the shared fixture.
  ASSERT_TRUE(QFile::copy(gpg_.CarolKey, chosen));
  TChangingDialogs changing;
  changing.ChooseFile(chosen);
  changing.AnswerMessage(ui::mrYes);
  changing.AnswerMessage(ui::mrOk);
  // Writes the other key over the chosen file while the question about Carol is up. If the file
  // were read again after "Yes", Mallory's key would be the one added.
  changing.BeforeAnswer = [&] { WriteFile(chosen, ReadFile(mallory + QStringLiteral("/key.asc"))); };
  form_->BtnAddPubKeyfile->click();
  ASSERT_EQ(changing.Messages().size(), 2);
  EXPECT_THAT(changing.Messages()[0].toStdString(), testing::HasSubstr(kCarolId.toStdString()));
  changing.AnswerMessage(ui::mrOk);
  form_->BtnPubKeys->click();
  EXPECT_EQ(Lines().filter(kCarolId).size(), 1);
  EXPECT_EQ(Lines().filter(QStringLiteral("Mallory")).size(), 0);

  const QString pipe = temp_.filePath(QStringLiteral("pipe"));
  // Nobody writes to this pipe, so a plain open for reading would wait for good and the test would
  // hang instead of failing.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  changing.ChooseFile(pipe);
  changing.AnswerMessage(ui::mrOk);
  form_->BtnAddPubKeyfile->click();
  EXPECT_THAT(changing.Messages().last().toStdString(),
              testing::StartsWith("The key file could not be added to the public key ring\r\n\r\n"));
  // TearDown looks only at `dialogs_`, so the dialogs made in this test have to be checked here.
  EXPECT_TRUE(changing.Unexpected().isEmpty()) << changing.Unexpected().join('\n').toStdString();
}

// A renewed key with the same user ID: "Remove a Public Key" removes the key of the line chosen,
// and the key ring then holds what the listing shows.
TEST_F(PgpFormTest, RemovingAKeyRemovesTheOneChosenAmongKeysOfOneUserId) {
  QTemporaryDir renewal;
  // A GnuPG home of its own makes a second key with Carol's user ID. Batch mode, loopback and an
  // empty pass phrase let gpg finish without a prompt.
  const auto made = kw::test::RunProgram(
      QStringLiteral("/usr/bin/gpg"),
      {QStringLiteral("--homedir"), renewal.path(), QStringLiteral("--batch"), QStringLiteral("--pinentry-mode"),
       QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"), kCarolId,
       QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  const QString renewed = renewal.filePath(QStringLiteral("renewed.asc"));
  WriteFile(renewed, kw::test::RunProgram(QStringLiteral("/usr/bin/gpg"), {QStringLiteral("--homedir"), renewal.path(),
                                                                            QStringLiteral("--armor"), QStringLiteral("--export")})
                         .out);
  // Making the key started an agent for this home; it is ended so that it doesn't outlive the
  // folder.
  kw::test::RunProgram(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), renewal.path(), QStringLiteral("--kill"),
                                                   QStringLiteral("gpg-agent")});
  // Both keys go in through a program object on the same ring, which skips the question that the
  // window's button would ask.
  TPgpProgram(settings_).AddKey(gpg_.CarolKey);
  TPgpProgram(settings_).AddKey(renewed);
  form_->BtnPubKeys->click();
  // The user ID is escaped so that characters with a meaning in a pattern stand for themselves.
  const QStringList carols = Lines().filter(QRegularExpression(QStringLiteral("^pub .*") + QRegularExpression::escape(kCarolId)));
  ASSERT_EQ(carols.size(), 2) << Lines().join('\n').toStdString();
  // Goes from the second line to the first, so the expected rest is a leading part of `carols`:
  // with `chosen` 1 the first line remains, with 0 none does. Starting with the second also
  // catches a removal that takes the first key with that user ID.
  for (int chosen = 1; chosen >= 0; --chosen) {
    form_->BtnPubKeys->click();
    const QString line = Lines().filter(QRegularExpression(QStringLiteral("^pub .*") + QRegularExpression::escape(kCarolId)))
                             .value(chosen);
    // `ClickLine` would stop at the first of the two lines, as both have the same prefix and user
    // ID. The exact text of the whole line picks the right one.
    form_->ListBoxKeys->setCurrentItem(form_->ListBoxKeys->findItems(line, Qt::MatchExactly).value(0));
    form_->ListBoxKeysClick();
    dialogs_.AnswerMessage(ui::mrOk);
    form_->BtnRmvPubKey->click();
    form_->BtnPubKeys->click();
    EXPECT_EQ(Lines().filter(kCarolId), carols.mid(0, chosen));
  }
}

TEST_F(PgpFormTest, ConventionalEncryptionAsksThePassPhraseMaskedAndBeforeReplacing) {
  const QString doc = temp_.filePath(QStringLiteral("plans.txt"));
  WriteFile(doc, "the plans\n");
  dialogs_.ChooseFile(doc);
  // Starts as the wrong value, so the check below fails if the prompt never reports its mode.
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  AnswerPassPhrase(dialogs_, QStringLiteral("file phrase"), nullptr, &echo);
  form_->BtnConvEncrypt->click();
  EXPECT_EQ(echo, QLineEdit::Password);
  const QString output = temp_.filePath(QStringLiteral("plans.pgp"));
  EXPECT_EQ(dialogs_.Messages(), QStringList{"The file\r\n\"" + doc + "\"\r\nhas been encrypted with the password into\r\n\"" +
                                             output + "\""});
  // gpg itself decrypts the result, so the test doesn't rest on the form's own message.
  EXPECT_EQ(gpg_.Gpg({QStringLiteral("--passphrase"), QStringLiteral("file phrase"), QStringLiteral("--decrypt"), output}),
            "the plans\n");

  // The output exists: "No" keeps it.
  WriteFile(doc, "changed plans\n");
  // The document was changed first, so an output written again could not pass for the old one.
  const QByteArray before = ReadFile(output);
  dialogs_.ChooseFile(doc);
  AnswerPassPhrase(dialogs_, QStringLiteral("file phrase"), nullptr, &echo);
  dialogs_.AnswerMessage(ui::mrNo);
  form_->BtnConvEncrypt->click();
  EXPECT_EQ(dialogs_.Messages().last(), "The file \"" + output + "\"\r\nalready exists. Replace it?");
  EXPECT_EQ(ReadFile(output), before);

  // Marked read-only, it is asked about once more: "No" keeps it.
  ASSERT_TRUE(QFile::setPermissions(output, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  dialogs_.ChooseFile(doc);
  AnswerPassPhrase(dialogs_, QStringLiteral("file phrase"), nullptr, &echo);
  // Answers are used in order: "Yes" to replacing the file, then "No" to the further question
  // about its read-only mark.
  dialogs_.AnswerMessage(ui::mrYes);
  dialogs_.AnswerMessage(ui::mrNo);
  form_->BtnConvEncrypt->click();
  EXPECT_EQ(dialogs_.Messages().last(), output + " is read-only.\r\nDo you want to replace it anyway?");
  EXPECT_EQ(ReadFile(output), before);
}

// While the key pair is made in the terminal the window keeps painting with its buttons off; the
// stand-in program ends only when an event of the window's has run.
TEST_F(PgpFormTest, KeyPairRunKeepsTheWindowPaintingWithItsButtonsOff) {
  const QString fifo = temp_.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString program = temp_.filePath(QStringLiteral("gpg"));
  // The shell waits when it opens the pipe for reading, so this program can't end until someone
  // writes a line there.
  WriteFile(program, "#!/bin/sh\nread line < \"$KEYPAIR_FIFO\"\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The variables must be set before the click, because the programs started get their environment
  // at the start.
  qputenv("KEYPAIR_FIFO", QFile::encodeName(fifo));
  qputenv("KW_TERMINAL", kw::test::SourcePath(QStringLiteral("tests/peers/terminal_record.sh")).toUtf8());
  TPgpSettings settings = settings_;
  settings.PgpExe = program;
  TPgpForm form{TPgpProgram(settings)};
  form.show();
  QStringList enabledDuring;
  // The timer is due at once but fires only when events are handled, that is, during the click
  // below. If the window handled none while waiting, nobody would write to the pipe and the click
  // would not return.
  QTimer::singleShot(0, [&] {
    for (QPushButton* button : form.findChildren<QPushButton*>())
      if (button->isEnabled()) enabledDuring << button->objectName();
    QFile end(fifo);
    // An assertion in a lambda leaves only the lambda, not the test.
    ASSERT_TRUE(end.open(QIODevice::WriteOnly));
    end.write("made\n");
  });
  form.BtnMakeKeyPair->click();
  qunsetenv("KEYPAIR_FIFO");
  qunsetenv("KW_TERMINAL");
  // Empty means that no button was enabled while the program ran. That the click came back shows
  // that the timer did run and look.
  EXPECT_EQ(enabledDuring, QStringList{});
  EXPECT_TRUE(form.BtnMakeKeyPair->isEnabled());
  EXPECT_TRUE(form.BtnOK->isEnabled());
  EXPECT_FALSE(form.BtnViewFingPrint->isEnabled());  // off before, off after
}

}  // namespace
}  // namespace kw::mail::test
