#pragma once
// The US/metric converter window: a measure, a unit to convert from and one to convert to, a value,
// and the result shown at once.

#include <array>
#include <utility>

#include "platform/ui/GradientForm.h"
#include "utilities/ConvertUnits.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kw::controls {
class THztNumericEdit;
}

namespace kw::utilities {

class TConvertForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TConvertForm(QWidget* owner = nullptr);

  QRadioButton* RBtnArea;
  QRadioButton* RBtnDistance;
  QRadioButton* RBtnTemp;
  QRadioButton* RBtnVolume;
  QRadioButton* RBtnWeight;
  QComboBox* CmBxFromUnits;
  QComboBox* CmBxToUnits;
  controls::THztNumericEdit* EditFrom;
  QLineEdit* EditResult;
  QPushButton* BtnExit;

  // The conversion of EditFrom's value between the selected units.
  void EditFromChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Fills both lists with the measure's units; the value becomes 0 and the result empty.
  void ShowMeasure(TMeasure measure);
  // The radio buttons in list order, each with its measure.
  std::array<std::pair<QRadioButton*, TMeasure>, 5> Measures() const;
};

// The number as the converter shows it: up to 15 significant digits, "E" before an exponent.
QString FloatToStr(long double value);

// The window, shown modally (the Utilities tab and the tray menu).
void ShowConvertForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
