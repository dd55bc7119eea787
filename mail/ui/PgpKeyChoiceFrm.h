#pragma once
// The choice among the keys one PGP user ID names: the program never picks one of them by itself.
// Each key shows its ID, fingerprint, creation date and every user ID whole, so the user can
// compare the fingerprint with the one its owner gave; nothing is chosen until the user picks a row.

#include <QList>
#include <QString>
#include <optional>

#include "mail/GpgListing.h"
#include "platform/ui/GradientForm.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kw::mail {
class TPgpProgram;
}

class TPgpKeyChoiceForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TPgpKeyChoiceForm(const QString& userId, const QList<kw::mail::TGpgKey>& keys, QWidget* owner = nullptr);

  // The fingerprint of the key picked; empty until OK.
  const QString& Chosen() const { return chosen_; }

  QLabel* LblKeys;
  QTreeWidget* LvKeys;
  QPushButton *BtnOK, *BtnCancel;

 private:
  void BtnOKClick();

  QList<kw::mail::TGpgKey> keys_;
  QString chosen_;
};

// A user ID as text to show: control, format and line or paragraph separator characters (line
// breaks, direction overrides) as
// "\x{...}", so that no user ID can look like two or like another.
QString ShownUserId(const QString& userId);

// The day the key was made, in the locale's short form; "?" when the listing did not tell.
QString KeyCreationDate(const kw::mail::TGpgKey& key);

// The ID to encrypt for `recipientId`: "0x" and the fingerprint of the one key that can encrypt, or
// of the key the user picks in TPgpKeyChoiceForm when the ID names several; `recipientId` itself
// when the program cannot list keys. Nothing when the user cancelled. Throws kw::mail::EPgpError
// when no key can encrypt or the ring cannot be listed.
std::optional<QString> ChooseEncryptionKey(const kw::mail::TPgpProgram& pgp, const QString& recipientId, QWidget* owner);
