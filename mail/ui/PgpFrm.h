#pragma once
// The PGP keys window: lists the public keys (with their signatures) and the secret keys, shows a
// key's fingerprint, adds a key file to the public ring, writes a key to a key file, removes a
// public key, starts the generation of a key pair in a terminal, and encrypts a file with a pass
// phrase. Every action runs the PGP program of the settings; a failed run is reported.

#include "mail/PgpProgram.h"
#include "platform/ui/GradientForm.h"

class QListWidget;
class QPushButton;

namespace kw::mail {

class TPgpForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  TPgpForm(TPgpProgram program, QWidget* owner = nullptr);

  void BtnPubKeysClick();
  void BtnPubKeysVfyClick();
  void BtnSecKeysClick();
  void BtnAddPubKeyfileClick();
  void BtnMakePubKeyfileClick();
  void BtnMakeSecKeyfileClick();
  void BtnViewFingPrintClick();
  void BtnRmvPubKeyClick();
  void BtnConvEncryptClick();
  void BtnMakeKeyPairClick();
  void ListBoxKeysClick();

  QListWidget* ListBoxKeys;
  QPushButton *BtnPubKeys, *BtnAddPubKeyfile, *BtnSecKeys, *BtnConvEncrypt, *BtnPubKeysVfy, *BtnMakePubKeyfile,
      *BtnMakeSecKeyfile, *BtnViewFingPrint, *BtnRmvPubKey, *BtnMakeKeyPair, *BtnOK;

 private:
  void Listing(TKeyRing ring, bool withSignatures, bool indentSignatures);
  void ShowLines(const QString& text, bool keysOnly, bool indentSignatures);
  void EnableSelectionButtons(bool pub, bool sec);
  // The user ID of the selected listing line: 48 characters from the 31st.
  QString SelectedId() const;
  // The selected line's key: its key ID, else its user ID.
  QString SelectedKey() const;
  void MakeKeyFile(TKeyRing ring);

  TPgpProgram program_;
};

// The Utilities tab's PGP button and the tray's "PGP actions": the window, shown modally, when the
// PGP program of the settings exists.
void ShowPgpForm(QWidget* owner);

}  // namespace kw::mail
