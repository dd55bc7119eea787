#pragma once
// The Mixmaster part of the PGP send window: the remailer list of the Mixmaster installation, the
// chain of up to six remailers the message goes through, and the wrapping of the encrypted text
// for that chain.

#include <QWidget>
#include <functional>

#include "mail/MixMaster.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TSettingsLines;

class TMixChainPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TMixChainPanel(QWidget* parent = nullptr);

  // Fills the remailer list from the installation of the settings' Mixmaster program and the chain
  // from the chain kept in the settings; shows the warning instead when Mixmaster is not installed.
  void Fill(const TSettingsLines* settings);

  void BtnMixAddClick();
  void BtnMixRemoveClick();
  void BtnMixUpClick();
  void BtnMixDownClick();

  QStringList Chain() const;
  bool HasChain() const;

  // Wraps `text` (the encrypted message) for the chain with Mixmaster, its files in `workFolder`.
  // The chain is kept in the settings first, so it comes back the next time, also when Mixmaster
  // fails. Returns the packet; `firstAddress` gets the first remailer's address. Throws
  // kw::mail::EMixError when the first remailer is no longer in the list or Mixmaster wrote nothing.
  QByteArray Wrap(TSettingsLines& settings, const QString& workFolder, const QByteArray& text, const QString& subject,
                  const QString& to, QString& firstAddress);

  // Asked before a remailer is added: true when attachments are listed (they exclude a chain).
  std::function<bool()> HasAttachments;

  QTreeWidget* LvMix;
  QListWidget* LbMix;
  QPushButton *BtnMixAdd, *BtnMixRemove, *BtnMixUp, *BtnMixDown;
  QLabel* LblMix;

 private:
  void MoveSelected(int step);

  QString mixExe_;
  QList<kw::mail::TRemailer> remailers_;
};
