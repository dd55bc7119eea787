/*
 * Converts a typed value between two units and shows the result without a button press. Picking a
 * measure goes through ShowMeasure, which refills both unit lists and resets the value; editing
 * the value or choosing a unit runs EditFromChange, which takes the measure from the checked radio
 * button and the units from the list positions. Measures ties the buttons to their measures for
 * both paths. FloatToStr turns the result into text and also serves the drives window.
 */
#include "utilities/ConvertFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <charconv>

#include "controls/HztNumericEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::utilities {

using ui::Named;

QString FloatToStr(long double value) {
  // Results are extended precision: a value past the double range must not show as "inf". Written
  // apart from the C library's locale, then with the separator the value was typed with.
  char buffer[64];
  // General format picks plain or exponent form and drops trailing zeros. to_chars writes no
  // terminator, so the end pointer gives the length; on an error the text is empty.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  QString text = QString::fromLatin1(buffer, error == std::errc() ? int(end - buffer) : 0);
  // 1e-05 -> 1E-5, 1e+20 -> 1E20
  static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
  // The sign is kept in this step, so 1e+20 first becomes 1E+20 and the next line removes the
  // plus. A minus has to stay.
  text.replace(exponent, QStringLiteral("E\\1\\2"));
  return text.replace(QLatin1String("E+"), QLatin1String("E")).replace(QLatin1Char('.'), controls::LocaleSeparator());
}

TConvertForm::TConvertForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ConvertForm"));
  setWindowTitle(QStringLiteral("    Kw Convert"));
  resize(390, 201);

  auto* group = Named<QGroupBox>("RadioGroup1", QStringLiteral("Measure"), this);
  RBtnArea = Named<QRadioButton>("RBtnArea", QStringLiteral("Area"), group);
  RBtnDistance = Named<QRadioButton>("RBtnDistance", QStringLiteral("Distance"), group);
  RBtnTemp = Named<QRadioButton>("RBtnTemp", QStringLiteral("Temperature"), group);
  RBtnVolume = Named<QRadioButton>("RBtnVolume", QStringLiteral("Volume"), group);
  RBtnWeight = Named<QRadioButton>("RBtnWeight", QStringLiteral("Weight / Mass"), group);
  auto* groupLayout = new QVBoxLayout(group);
  for (const auto& [button, measure] : Measures()) {
    groupLayout->addWidget(button);
    // The measure is copied into the lambda, because the array from Measures() is a temporary that
    // is gone when the button is clicked. A click on the button already checked also arrives here
    // and resets the value.
    connect(button, &QRadioButton::clicked, this, [this, m = measure] { ShowMeasure(m); });
  }

  CmBxFromUnits = Named<QComboBox>("CmBxFromUnits", this);
  CmBxToUnits = Named<QComboBox>("CmBxToUnits", this);
  for (QComboBox* box : {CmBxFromUnits, CmBxToUnits}) {
    box->setMaxVisibleItems(14);
    box->setMinimumWidth(170);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so refilling the
    // lists in ShowMeasure starts no conversion through the boxes.
    connect(box, &QComboBox::activated, this, &TConvertForm::EditFromChange);
  }
  EditFrom = Named<controls::THztNumericEdit>("EditFrom", this);
  EditFrom->SetAlignment(controls::taCenter);
  EditFrom->OnChange = [this](QObject*) { EditFromChange(); };
  EditResult = Named<QLineEdit>("EditResult", this);
  EditResult->setReadOnly(true);
  BtnExit = Named<QPushButton>("BtnExit", style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
  BtnExit->setToolTip(QStringLiteral("Exit"));
  BtnExit->setDefault(true);
  connect(BtnExit, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
  fields->addWidget(CmBxFromUnits, 0, 1);
  fields->addWidget(EditFrom, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("To"), this), 2, 0);
  fields->addWidget(CmBxToUnits, 2, 1);
  fields->addWidget(EditResult, 3, 1);
  auto* exitRow = new QHBoxLayout;
  exitRow->addStretch();
  exitRow->addWidget(BtnExit);
  fields->addLayout(exitRow, 4, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(fields, 1);

  setTabOrder(group, CmBxFromUnits);
  setTabOrder(CmBxFromUnits, CmBxToUnits);
  setTabOrder(CmBxToUnits, EditResult);
  setTabOrder(EditResult, BtnExit);
  setTabOrder(BtnExit, EditFrom);

  // setChecked does not emit clicked, so the lists need the explicit call. The button is checked
  // first because EditFromChange looks for a checked one.
  RBtnArea->setChecked(true);
  ShowMeasure(TMeasure::Area);
}

std::array<std::pair<QRadioButton*, TMeasure>, 5> TConvertForm::Measures() const {
  return {{{RBtnArea, TMeasure::Area},
           {RBtnDistance, TMeasure::Distance},
           {RBtnTemp, TMeasure::Temperature},
           {RBtnVolume, TMeasure::Volume},
           {RBtnWeight, TMeasure::Weight}}};
}

void TConvertForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  RBtnArea->setFocus();
}

void TConvertForm::ShowMeasure(TMeasure measure) {
  CmBxFromUnits->clear();
  CmBxToUnits->clear();
  // Zero is allowed by every measure, so it fits whatever minimum the previous one left. The
  // result is cleared after it, since a change of the value is wired to write there.
  EditFrom->SetValue(0);
  EditResult->clear();
  CmBxFromUnits->addItems(UnitsOf(measure));
  CmBxFromUnits->setCurrentIndex(0);
  CmBxToUnits->addItems(UnitsOf(measure));
  CmBxToUnits->setCurrentIndex(0);
  // Both lists start on index 0, so the minimum is that of the first unit, for temperatures
  // -273.15 in Celsius.
  EditFrom->SetMinValue(double(LowestValue(measure, 0)));
}

void TConvertForm::EditFromChange() {
  for (const auto& [button, measure] : Measures()) {
    if (!button->isChecked()) continue;
    // Temperatures go down to absolute zero of the unit converted from, and no further.
    const long double lowest = LowestValue(measure, CmBxFromUnits->currentIndex());
    // The limit depends on the unit, so it is set before the value is read: -300 is a valid
    // Fahrenheit temperature but lies below 0 K. A value still under the limit leaves the result
    // empty. The other measures have minus infinity here, which no value is below.
    EditFrom->SetMinValue(double(lowest));
    const long double value = EditFrom->AsFloat();
    if (value < lowest) {
      EditResult->clear();
      return;
    }
    EditResult->setText(
        FloatToStr(ConvertValue(measure, CmBxFromUnits->currentIndex(), CmBxToUnits->currentIndex(), value)));
    return;
  }
}

void ShowConvertForm(QWidget* owner) {
  TConvertForm form(owner);
  ui::ShowModal(form);
}

}  // namespace kw::utilities
