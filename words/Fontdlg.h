#pragma once
// The suite's font window: name, size and style with their lists, text and background colours,
// and a sample drawn in what is chosen.

#include "platform/ui/GradientForm.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace kw::words {

class TColorButton;

class TFontForm : public kw::ui::TGradientForm {
  Q_OBJECT

 public:
  explicit TFontForm(QWidget* owner);

  QLineEdit *FontName, *FontSize, *FontStyle;
  QListWidget *FontNameList, *FontSizeList, *FontStyleList;
  TColorButton *FontColor, *BackgroundColor;
  QWidget* SampleText;
  QPushButton *BtnOK, *BtnCancel;

  // The size field as a whole number; false when it is not one (an empty field is not one).
  bool SizeValue(int& points) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void SampleTextPaint();
  void BtnOKClick();

  QString FSample = QStringLiteral("This is sample text.");
};

}  // namespace kw::words
