/*
 * Settles which key a message is encrypted for when a PGP user ID may name several.
 * ChooseEncryptionKey fetches the candidates and opens the form only when there are two or more.
 * The form's rows stand in the order of its own copy of the key list, so OK finds the picked key
 * by row number and keeps its fingerprint for the caller to read after the modal loop.
 */
#include "mail/ui/PgpKeyChoiceFrm.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mail/PgpProgram.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::mail::TGpgKey;
using kw::ui::Named;

QString KeyCreationDate(const TGpgKey& key) {
  // Zero stands for an unknown date; without this test it would be shown as a day around the start
  // of 1970.
  if (key.Created == 0) return QStringLiteral("?");
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(key.Created).date(), QLocale::ShortFormat);
}

QString ShownUserId(const QString& userId) {
  QString shown;
  shown.reserve(userId.size());
  // Goes by whole code points, so a character stored as two UTF-16 units is classified once. A
  // line feed becomes "\x{a}" and the right-to-left override U+202E becomes "\x{202e}".
  for (const char32_t letter : userId.toUcs4()) {
    const QChar::Category category = QChar::category(letter);
    if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph)
      shown += QStringLiteral("\\x{%1}").arg(uint(letter), 0, 16);
    else
      shown += QString::fromUcs4(&letter, 1);
  }
  return shown;
}

TPgpKeyChoiceForm::TPgpKeyChoiceForm(const QString& userId, const QList<TGpgKey>& keys, QWidget* owner)
    : TGradientForm(owner), keys_(keys) {
  setObjectName(QStringLiteral("PgpKeyChoiceForm"));
  setWindowTitle(QStringLiteral("  Choose the PGP Key"));
  LblKeys = Named<QLabel>("LblKeys", this);
  LblKeys->setTextFormat(Qt::PlainText);
  LblKeys->setWordWrap(true);
  LblKeys->setText(QStringLiteral("The PGP user ID \"%1\" names %2 keys that can encrypt. Choose the key of the person "
                                  "you write to: compare its fingerprint with the one they gave you.")
                       .arg(ShownUserId(userId))
                       .arg(keys.size()));
  LvKeys = Named<QTreeWidget>("LvKeys", this);
  LvKeys->setHeaderLabels({QStringLiteral("Key ID"), QStringLiteral("Fingerprint"), QStringLiteral("Created"),
                           QStringLiteral("User ID")});
  LvKeys->setRootIsDecorated(false);
  LvKeys->setUniformRowHeights(false);
  LvKeys->setWordWrap(false);
  LvKeys->setTextElideMode(Qt::ElideNone);
  LvKeys->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  LvKeys->header()->setStretchLastSection(false);
  // Rows are added in list order and must stay so: BtnOKClick uses the row number as the index
  // into keys_.
  for (const TGpgKey& key : keys) {
    QStringList userIds;
    // Each ID is escaped before the join, so a line break in the cell can only be the one put
    // between two IDs.
    for (const QString& id : key.UserIds) userIds.append(ShownUserId(id));
    auto* item = new QTreeWidgetItem(LvKeys, {QStringLiteral("0x") + key.KeyId, kw::mail::FingerprintText(key.Fingerprint),
                                              KeyCreationDate(key), userIds.join(QLatin1Char('\n'))});
    item->setToolTip(3, kw::ui::PlainToolTip(item->text(3)));
  }
  // No row is current: the user picks one.
  LvKeys->setCurrentItem(nullptr);
  LvKeys->clearSelection();

  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);
  BtnOK->setEnabled(false);
  // OK does not become the default button by taking the focus, and Cancel is the default, so a
  // stray Enter does not accept a key.
  BtnOK->setAutoDefault(false);
  BtnCancel->setDefault(true);
  connect(LvKeys, &QTreeWidget::itemSelectionChanged, this,
          [this] { BtnOK->setEnabled(!LvKeys->selectedItems().isEmpty()); });
  connect(BtnOK, &QPushButton::clicked, this, &TPgpKeyChoiceForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrCancel); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblKeys);
  layout->addWidget(LvKeys);
  layout->addLayout(buttons);
  resize(900, 300);
}

void TPgpKeyChoiceForm::BtnOKClick() {
  const QList<QTreeWidgetItem*> selected = LvKeys->selectedItems();
  if (selected.isEmpty()) return;
  // value() gives an empty key for an index out of range. The fingerprint is then empty, which
  // ChooseEncryptionKey treats as no choice. It is stored before the result is set, so the caller
  // finds it once the window closes.
  chosen_ = keys_.value(LvKeys->indexOfTopLevelItem(selected.first())).Fingerprint;
  SetModalResult(kw::ui::mrOk);
}

std::optional<QString> ChooseEncryptionKey(const kw::mail::TPgpProgram& pgp, const QString& recipientId, QWidget* owner) {
  const QList<TGpgKey> keys = pgp.EncryptionKeys(recipientId);
  if (keys.isEmpty()) return recipientId;
  // A single candidate needs no question. The full fingerprint is returned, not the user ID, so
  // that gpg cannot match another key.
  if (keys.size() == 1) return QStringLiteral("0x") + keys.first().Fingerprint;
  TPgpKeyChoiceForm choice(recipientId, keys, owner);
  // The test for an empty choice keeps a bare "0x", which names no key, from being returned.
  if (kw::ui::ShowModal(choice) != kw::ui::mrOk || choice.Chosen().isEmpty()) return std::nullopt;
  return QStringLiteral("0x") + choice.Chosen();
}
