#pragma once
// The "Insert Character" window: the character map over a bar with the character-set list and
// OK and Cancel. OK or a double-click on the map puts the selected character in place of the
// editor's selection.

#include "platform/ui/GradientForm.h"

class QComboBox;
class QPushButton;

namespace kw::richedit {
class TRichEdit;
}

namespace kw::words {

class TCharMap;

class TCharMapForm : public kw::ui::TGradientForm {
  Q_OBJECT

 public:
  // The map shows `editor`'s font; OK inserts into `editor`.
  TCharMapForm(kw::richedit::TRichEdit& editor, QWidget* owner);

  // The entries of the character-set list and the numbers they stand for.
  static const std::pair<const char*, int> kCharsets[18];

  TCharMap* CharMap;
  QComboBox* CmBxCharset;
  QPushButton *BtnOK, *BtnCancel;

 private:
  void CmBxCharsetChange();
  void BtnOKClick();

  kw::richedit::TRichEdit& FEditor;
};

// Opens the window on `editor` (the popup menu's Insert, Character).
void ShowCharacterMap(kw::richedit::TRichEdit& editor, QWidget* owner);

}  // namespace kw::words
