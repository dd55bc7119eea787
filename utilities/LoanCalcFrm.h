#pragma once
// The loan calculator: solves an annuity loan for the principal, the number of payments or the
// payment, and lists and prints its amortization table.

#include "platform/ui/GradientForm.h"
#include "utilities/Amortization.h"

class QComboBox;
class QDateEdit;
class QToolButton;
class THeaderControl;

namespace kw::controls {
class THztNumericEdit;
}
namespace kw::words {
class TkwRichEdit;
}

namespace kw::utilities {

class TLoanCalcForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TLoanCalcForm(QWidget* owner = nullptr);

  controls::THztNumericEdit* PrinEd;
  controls::THztNumericEdit* IntRateEd;
  controls::THztNumericEdit* NoPeriodsEd;
  controls::THztNumericEdit* PmtEd;
  QDateEdit* DateEdit1;
  QComboBox* ComboBox1;
  QToolButton* BtnCalc;
  QToolButton* BtnTableCalc;
  QToolButton* BtnTablePrint;
  QToolButton* BtnExit;
  THeaderControl* HeaderControl1;
  words::TkwRichEdit* richedit;

  void BtnCalcClick();
  void BtnTableCalcClick();
  void BtnTablePrintClick();

 private:
  void PrinEdChange();
  int PeriodsPerYear() const;
  void SetTabStops();
  void FitColumns(const std::vector<TAmortLine>& table);
  double SectionWidth(int section) const;
  void FitPrintedColumns(const QStringList& lines);
  // A table line: the columns padded to the header's sections, separated by tabs.
  QString FormatLines(const TAmortLine& line) const;
  QString FormatTotals(const TAmortLine& line) const;
  QString PadTo(const QString& text, double width, const QString& pad = QStringLiteral(" ")) const;

  TLoan loan_;
  bool solved_ = false;
};

// The window, shown modally (the Utilities tab and the tray menu).
void ShowLoanCalcForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
