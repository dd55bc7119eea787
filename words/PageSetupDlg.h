#pragma once
// The page setup dialog of the preview printer: margins and their unit, orientation, header,
// footer and page number. "Set Default" stores its values for the user; every later start applies
// the stored values to the preview printer.

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kw::words {

class TFontDialog;
class TFormSettings;
class TPreviewPrinter;

class TPageSetupForm : public QDialog {
  Q_OBJECT

 public:
  explicit TPageSetupForm(TPreviewPrinter& printer, QWidget* owner = nullptr);

  void FillFromOptions();
  // Copies the controls into the printer's settings; a length that is not a number keeps its value.
  void WriteToOptions();
  // Replaces the printer's settings by the stored defaults, where there are any.
  static void ApplyDefaults(TPreviewPrinter& printer);

  TFormSettings* FormSettings1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // False, after saying which, when a length edit holds no number.
  bool LengthsAreNumbers();
  void OKButClick();
  void PrinterSetupButClick();
  void PortButClick();
  void FontButClick(TFontDialog& dialog, QPushButton& button);
  void SetDefaultButClick();

  TPreviewPrinter& FPrinter;
  QRadioButton *InchBut, *CentBut, *PortBut, *LandBut;
  QLineEdit *LeftEdit, *RightEdit, *TopEdit, *BotEdit;
  QWidget *PortShape, *LandShape;
  QRadioButton *PageBotBut, *PageTopBut, *PageNoneBut, *PageLeftBut, *PageCenterBut, *PageRightBut;
  QLineEdit* PageNumEdit;
  QPushButton* PageNumFontBut;
  TFontDialog* PageNumFontDialog;
  QLineEdit *HeaderEdit, *HdrMarginEdit;
  QRadioButton *HdrLeftBut, *HdrCenterBut, *HdrRightBut;
  QPushButton* HdrFontBut;
  TFontDialog* HeaderFontDialog;
  QLineEdit *FooterEdit, *FtrMarginEdit;
  QRadioButton *FtrLeftBut, *FtrCenterBut, *FtrRightBut;
  QPushButton* FtrFontBut;
  TFontDialog* FooterFontDialog;
  QPushButton *OKBut, *CancelBut, *PrinterSetupBut, *SetDefaultBut;
};

}  // namespace kw::words
