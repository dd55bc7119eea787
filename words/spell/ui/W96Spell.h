#pragma once
// The strip spell dialog: a borderless bar with the replacement box, a short suggestion list and
// two rows of buttons. Leaving the box tells whether its text is a known word.

#include "words/spell/ui/AbsSpell.h"

namespace kw::spell {

class TW96SpellDlg : public TAbsSpellDialog {
  Q_OBJECT
 public:
  explicit TW96SpellDlg(QWidget* owner = nullptr);

  // The strip shows no word of its own: the replacement box holds it.
  void SetBadWord(const QString&) override {}
  void ApplyLanguage() override;
  void SetAccents(TAccentSet accents) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KnownWordTest();
};

}  // namespace kw::spell
