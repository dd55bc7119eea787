#pragma once
// The compact spell dialog (the suite's style): the word under a status line, the replacement box,
// suggestions, a row of accent buttons for some languages and a column of buttons.

#include "words/spell/ui/AbsSpell.h"

namespace kw::spell {

class TWPSpellDlg : public TAbsSpellDialog {
  Q_OBJECT
 public:
  explicit TWPSpellDlg(QWidget* owner = nullptr);

  void SetBadWord(const QString& text) override;
  void ApplyLanguage() override;
  void SetAccents(TAccentSet accents) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceBesideMainWindow();
  QLabel* lblNotFound;
  QPoint placedAt_;
  QSize placedSize_;
};

}  // namespace kw::spell
