/*
 * A dialog that turns typed or pasted text into a mail message and files it in InBox as if it had
 * been received. The constructor builds the controls and then fills the sender list from the
 * contacts table. OK composes the message in the data module's shared message object, writes it to
 * memory as mail text and hands that text, with the row's fields, to the mail store. The dialog
 * ends with mrOk only after the store call has returned.
 */
#include "mail/ui/AddEmailFrm.h"

#include <QBuffer>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/DataModMail.h"
#include "mail/MailOutgoing.h"
#include "mail/MailStore.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/richedit/RichEdit.h"
#include "words/ProgressWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

TAddEmailForm::TAddEmailForm(TDataModMail& data, QWidget* owner) : TGradientForm(owner), data_(data) {
  setObjectName(QStringLiteral("AddEmailForm"));
  setWindowTitle(QStringLiteral("  Add Email"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  CmBxEmlAddress = Named<QComboBox>("CmBxEmlAddress", this);
  CmBxEmlAddress->setEditable(true);
  // An address typed by hand is used for this message but does not join the drop-down list.
  CmBxEmlAddress->setInsertPolicy(QComboBox::NoInsert);
  CmBxEmlAddress->lineEdit()->setMaxLength(48);
  CmBxEmlAddress->setMaxVisibleItems(12);
  EditSubject = Named<QLineEdit>("EditSubject", this);
  EditSubject->setMaxLength(30);
  fields->addRow(QStringLiteral("From"), CmBxEmlAddress);
  fields->addRow(QStringLiteral("Subject"), EditSubject);
  layout->addLayout(fields);
  RichEdit = Named<kw::richedit::TRichEdit>("RichEdit", this);
  RichEdit->SetPlainText(true);
  RichEdit->SetWordWrap(false);
  RichEdit->SetScrollBars(kw::richedit::ssBoth);
  kw::words::PasteInPieces(*RichEdit);
  layout->addWidget(RichEdit, 1);
  auto* buttons = new QHBoxLayout;
  BtnPaste = Named<QPushButton>("BtnPaste", QStringLiteral("Paste"), this);
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);
  BtnOK->setEnabled(false);
  buttons->addWidget(BtnPaste);
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  connect(BtnPaste, &QPushButton::clicked, this, [this] { BtnPasteClick(); });
  // A message typed rather than pasted is filed too: OK waits for text, not for the Paste button.
  connect(RichEdit, &QTextEdit::textChanged, this, [this] {
    if (!RichEdit->document()->isEmpty()) BtnOK->setEnabled(true);
  });
  connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrCancel); });
  resize(480, 360);
  // Has to come after the controls are made, since it fills CmBxEmlAddress.
  FormCreate();
}

void TAddEmailForm::FormCreate() {
  kw::db::TTable contacts;
  contacts.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  contacts.SetTableName(QStringLiteral("contacts"));
  contacts.Open();
  QStringList addresses;
  // Contacts without an address are passed over; an address shared by two contacts is listed
  // twice.
  for (contacts.First(); !contacts.Eof(); contacts.Next()) {
    const QString address = contacts.FieldByName(QStringLiteral("EMailAddress")).AsString();
    if (!address.isEmpty()) addresses.append(address);
  }
  addresses.sort(Qt::CaseInsensitive);
  CmBxEmlAddress->addItems(addresses);
  // Filling an empty combo box selects its first item, so without this the first contact would
  // stand as the sender unasked.
  CmBxEmlAddress->setEditText(QString());
}

void TAddEmailForm::BtnPasteClick() {
  RichEdit->paste();
  BtnOK->setEnabled(true);
}

void TAddEmailForm::BtnOKClick() {
  {
    // Writing the message lets events in: a second OK meanwhile would store it twice.
    const kw::ui::TInputHold hold;
    kw::mail::TmsMessage& message = data_.MlmsMsg;
    // The message object belongs to the data module and outlives this dialog, so whatever it held
    // before must go first.
    message.Clear();
    message.Sender().SetAddress(kw::mail::FieldBytes(CmBxEmlAddress->currentText()));
    // Read once, so the message's stamp and the stored row agree; separate reads around midnight
    // could pair one day's date with the next day's 00:00.
    const QDateTime now = kw::mail::MailNow();
    kw::mail::StampOutgoing(message, now);
    const QString own = SettingsMemo ? SettingsMemo->Line(13) : QString();
    message.Recipients().Clear();
    message.Recipients().Add(kw::mail::FieldBytes(own), {});
    message.SetSubject(kw::mail::FieldBytes(EditSubject->text()));
    // Each editor line becomes one body entry, encoded as UTF-8.
    for (int i = 0; i < RichEdit->Lines().Count(); ++i) message.Body().append(RichEdit->Lines()[i].toUtf8());
    QBuffer text;
    text.open(QIODevice::ReadWrite);
    message.SaveToStream(text);
    // The own address above merely stays empty without the settings record, but the store call
    // dereferences it, so this stops before anything is filed.
    if (!SettingsMemo) throw kw::Exception(QStringLiteral("The settings record is not open"));
    kw::mail::StoreMessage(data_.EmailTbl, *SettingsMemo,
                           {QStringLiteral("InBox"), QString(), CmBxEmlAddress->currentText(), now.date(), now.time(),
                            EditSubject->text()},
                           text.data());
    kw::ui::ShowMessage(QStringLiteral("Email created in InBox!"));
  }
  // After the hold: under it, the close that ends the dialog is put off, and then ends it as cancelled.
  SetModalResult(kw::ui::mrOk);
}
