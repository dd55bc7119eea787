#pragma once
// A small memo dialog: the archiver edits archive and file comments in it; other windows show a
// log read-only in it (they make the memo read-only and hide the Cancel button).

#include "platform/ui/GradientForm.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace kw::zip {

class TZipCommentForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TZipCommentForm(QWidget* owner = nullptr);

  // The caller fills and reads these.
  QFrame* Bevel1;
  QPlainTextEdit* CommentMemo;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

 protected:
  // Focuses the memo and brings the end of its text into view.
  void showEvent(QShowEvent* event) override;
};

}  // namespace kw::zip
