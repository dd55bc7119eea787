#pragma once
// The larger spell dialog: the word in a read-only box, change and change-all, and three buttons of
// features it does not have, which stay disabled.

#include "words/spell/ui/AbsSpell.h"

namespace kw::spell {

class TMSSpellDlg : public TAbsSpellDialog {
  Q_OBJECT
 public:
  explicit TMSSpellDlg(QWidget* owner = nullptr);

  void SetBadWord(const QString& text) override;
  void ApplyLanguage() override;
  void SetAccents(TAccentSet accents) override;

 private:
  void BtnHelpClick();

  QLineEdit* edtCurWord;
};

}  // namespace kw::spell
