/*
 * Sends the document as a PGP message, optionally signed and optionally wrapped for a MixMaster
 * chain. Picking a contact stores its key ID and address outside the form, and EncryptBody later
 * uses that pair to choose keys. EncryptBody replaces the lines of Message with the armored text,
 * and WrapForChain, when a chain is set, replaces them again and redirects the message to the
 * chain's first address.
 */
#include "mail/ui/MailPgpSendFrm.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "mail/DataModMail.h"
#include "mail/MailOutgoing.h"
#include "mail/PgpProgram.h"
#include "mail/ui/MixChainPanel.h"
#include "mail/ui/PgpKeyChoiceFrm.h"
#include "mail/ui/PgpActions.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

// One address for the whole program, which outlives the form. It belongs with PgpRecipientId: the
// two are set together and cleared together.
QString& PgpRecipientAddress() {
  static QString address;
  return address;
}

TMailPgpSelectForm::TMailPgpSelectForm(kw::db::TDataSource& contacts, QWidget* owner)
    : TMlSendSelectForm(contacts, false, true, owner) {
  setObjectName(QStringLiteral("MailPgpSelectForm"));
  setWindowTitle(QStringLiteral("  Select PGP Email Recipient"));
}

TMailPgpSendForm::TMailPgpSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner)
    : TMailSendForm(data, document, TKind::Pgp, owner) {
  setObjectName(QStringLiteral("MailPgpSendForm"));
  setWindowTitle(QStringLiteral("  Send PGP Email"));
  CkBxPgpSign = Named<QCheckBox>("CkBxPgpSign", QStringLiteral("Pgp Signature"), GroupBox);
  AddFieldRow(CkBxPgpSign);
  MixChain = new TMixChainPanel(GroupBox);
  AddFieldRow(MixChain);
  // Asked through a callback so that the panel sees the list as it is at that moment. The opposite
  // order, attaching once a chain exists, is stopped in MlSendBtnAttachFilesClick.
  MixChain->HasAttachments = [this] { return MlSendListBoxAttachedFiles->count() > 0; };
  MixChain->Fill(SettingsMemo);
  resize(440, 480);
  // A typed address is another recipient than the contact picked.
  connect(MlSendEditTo, &QLineEdit::textEdited, this, [] {
    // textEdited fires for the user's typing but not for setText, so filling To from the picked
    // contact does not wipe the pick just stored.
    PgpRecipientId().clear();
    PgpRecipientAddress().clear();
  });
  msSMTP1.OnClosed = [this](QObject*) {
    MlSendStatusBar->setText(QStringLiteral("Connection closed"));
    MlSendProgressBar->setValue(0);
  };
}

// Takes the first contact picked, and puts its address into To only once its key ID is found in
// the public key ring's listing.
void TMailPgpSendForm::MlSendBtnSrchCbClick() {
  if (!Data().CbContSrc) return;
  {
    TMailPgpSelectForm picker(*Data().CbContSrc, this);
    if (kw::ui::ShowModal(picker) != kw::ui::mrOk || picker.Addresses().isEmpty()) return;
    PgpRecipientAddress() = picker.Addresses()[0];
    PgpRecipientId() = picker.Identities()[0];
  }
  const kw::mail::TPgpProgram pgp(SettingsMemo ? kw::mail::TPgpSettings::FromLines(*SettingsMemo)
                                               : kw::mail::TPgpSettings());
  QString listing;
  try {
    listing = pgp.ListKeys(kw::mail::TKeyRing::Public, false);
  } catch (const kw::mail::EPgpError& error) {
    kw::mail::ShowPgpError(QStringLiteral("The PGP program could not list the public key ring"), error);
    return;
  }
  if (listing.isEmpty()) return;
  const QString& id = PgpRecipientId();
  // The empty ID needs its own test, since contains() is true for an empty string. On this return
  // To keeps its old text.
  if (id.isEmpty() || !listing.contains(id)) {
    kw::ui::ShowMessage(QStringLiteral("The PGP user ID \"") + id + QStringLiteral("\"\r\nis not in the public key ring \"") +
                        pgp.Settings().Pubring + QLatin1Char('"'));
    return;
  }
  MlSendEditTo->setText(PgpRecipientAddress());
  if (!MlSendEditTo->text().isEmpty() && MlSendEditSubject->text().isEmpty()) MlSendEditSubject->setFocus();
}

void TMailPgpSendForm::MlSendBtnAttachFilesClick() {
  if (MixChain->HasChain()) {
    kw::ui::ShowMessage(QStringLiteral("Cannot use Attached Files with a MixMaster chain"));
    return;
  }
  TMailSendForm::MlSendBtnAttachFilesClick();
}

// After a wrap the row goes by the chain's first address instead of the base form's.
QString TMailPgpSendForm::RowAddress() const {
  return mixAddress_.isEmpty() ? TMailSendForm::RowAddress() : mixAddress_;
}

// Runs as EncryptBody's last step, so the body it joins is already encrypted and SettingsMemo has
// been checked. A failed wrap leaves the recipients and mixAddress_ untouched.
TMailSendForm::TFill TMailPgpSendForm::WrapForChain(const QString& tempDir) {
  QByteArray text;
  for (const QByteArray& line : Message.Body()) text += line + '\n';
  // A folder of its own: the plain text's staging file is wiped by the encryption's folder.
  const kw::mail::TPgpWorkFolder work(tempDir);
  QString firstAddress;
  QByteArray packet;
  try {
    packet = MixChain->Wrap(*SettingsMemo, work.Path(), text, MlSendEditSubject->text(), MlSendEditTo->text(),
                            firstAddress);
  } catch (const kw::mail::EMixError& error) {
    kw::ui::ShowMessage(error.Message());
    return TFill::Failed;
  }
  packet.replace("\r\n", "\n");
  // Without the chop, split would add an empty last line: "a\nb\n" gives three parts, "a\nb" two.
  if (packet.endsWith('\n')) packet.chop(1);
  Message.Body().clear();
  for (const QByteArray& line : packet.split('\n')) Message.Body().append(line);
  // The message itself goes to the first address alone; the text of To was handed to Wrap.
  Message.Recipients().Clear();
  Message.Recipients().Add(kw::mail::FieldBytes(firstAddress), {});
  mixAddress_ = firstAddress;
  return TFill::Filled;
}

// Works in a fixed order: keys, pass phrase, plain file, encryption, reading back, chain. Failed
// follows an error or a key not chosen, Abandoned a pass phrase not given; missing settings and
// file errors throw.
TMailSendForm::TFill TMailPgpSendForm::EncryptBody() {
  // Drops the address of an earlier attempt, which RowAddress would otherwise still return when
  // this one has no chain.
  mixAddress_.clear();
  if (!SettingsMemo) throw kw::Exception(QStringLiteral("The settings record is not open"));
  const kw::mail::TPgpProgram pgp(kw::mail::TPgpSettings::FromLines(*SettingsMemo));
  const kw::mail::TPgpSettings& settings = pgp.Settings();
  const bool sign = CkBxPgpSign->isChecked();
  // The contact picked, unless To now holds other addresses (a reply to a Reply-To list holds
  // several): then the key of each address.
  QStringList named;
  // Comparing the text catches changes to To made by code, which do not clear the pick. With two
  // addresses in To, named gets two entries, each address in angle brackets.
  if (!PgpRecipientId().isEmpty() && MlSendEditTo->text() == PgpRecipientAddress())
    named.append(PgpRecipientId());
  else
    for (const QString& address : ToAddresses()) named.append(QLatin1Char('<') + address + QLatin1Char('>'));
  // Which keys, before anything is asked or encrypted: the one each ID names, or the user's choice.
  QStringList recipients;
  try {
    for (const QString& id : named) {
      const std::optional<QString> recipient = ChooseEncryptionKey(pgp, id, this);
      // One recipient without a key ends the whole send, before a pass phrase is asked for or
      // plain text is written.
      if (!recipient) return TFill::Failed;
      recipients.append(*recipient);
    }
  } catch (const kw::mail::EPgpError& error) {
    kw::mail::ShowPgpError(QStringLiteral("PGP could not create output file"), error);
    return TFill::Failed;
  }
  QString passPhrase;
  if (sign && !kw::mail::AskPassPhrase(settings, QStringLiteral("Sign PGP message"), passPhrase)) return TFill::Abandoned;
  const kw::mail::TPgpWorkFolder work(settings.TempDir);
  const QString plain = work.File(QStringLiteral("theFile"));
  {
    // The inner block closes the file before PGP reads it. A line of 5 bytes must report 6
    // written, counting its newline; after one short write the && skips the rest.
    QFile file(plain);
    if (!file.open(QIODevice::WriteOnly)) throw kw::Exception(QStringLiteral("Cannot write ") + plain);
    bool whole = true;
    for (const QByteArray& line : Message.Body()) whole = whole && file.write(line + '\n') == line.size() + 1;
    if (!whole || !file.flush()) throw kw::Exception(QStringLiteral("Cannot write ") + plain + QStringLiteral(": ") + file.errorString());
  }
  try {
    if (sign) pgp.EncryptAndSign(plain, recipients, settings.PgpId, passPhrase);
    else pgp.Encrypt(plain, recipients);
  } catch (const kw::mail::EPgpError& error) {
    if (sign) kw::mail::PassPhraseFailed(error);
    kw::mail::ShowPgpError(QStringLiteral("PGP could not create output file"), error);
    return TFill::Failed;
  }
  // Reported only after PGP has succeeded with the pass phrase; the error path above reports
  // PassPhraseFailed instead.
  if (sign) kw::mail::PassPhraseAccepted(settings, passPhrase);
  QFile armored(plain + QStringLiteral(".asc"));
  if (!armored.open(QIODevice::ReadOnly)) throw kw::Exception(QStringLiteral("Cannot read ") + armored.fileName());
  Message.Body().clear();
  QByteArray text = armored.readAll();
  // Line ends are reduced to a bare newline first, so that no body line keeps a trailing carriage
  // return.
  text.replace("\r\n", "\n");
  if (text.endsWith('\n')) text.chop(1);
  for (const QByteArray& line : text.split('\n')) Message.Body().append(line);
  return MixChain->HasChain() ? WrapForChain(settings.TempDir) : TFill::Filled;
}

// Opens nothing when PgpProgramOrMessage gives false. FormShow comes before the modal run and
// FormClose after it, whatever the result.
void ShowMailPgpSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner) {
  if (!kw::mail::PgpProgramOrMessage()) return;
  TMailPgpSendForm form(data, document, owner);
  form.FormShow();
  kw::ui::ShowModal(form);
  form.FormClose();
}
