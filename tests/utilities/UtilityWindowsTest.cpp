// The converter and secure delete windows, driven headless.
#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QDateEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "controls/HeaderControl.h"
#include "controls/HztNumericEdit.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"
#include "utilities/ConvertFrm.h"
#include "utilities/LoanCalcFrm.h"
#include "words/kwRich.h"
#include "platform/ui/InputHold.h"
#include "utilities/SecDelFrm.h"

namespace kw::utilities {
namespace {

using testing::HasSubstr;

// A row of the conversion table. The measure is a pointer to member, so a row can name a radio
// button while no window exists; the test joins it to its own form. The two units are positions in
// the combo boxes, and the text must match the result exactly, digits and exponent included.
struct TConversionCase {
  const char* name;
  QRadioButton* TConvertForm::*measure;
  int from, to;
  double value;
  const char* shown;
};

// GoogleTest finds this overload through the namespace of the argument and prints the name for a
// failed case; without it the report would show the raw bytes of the struct.
void PrintTo(const TConversionCase& c, std::ostream* os) { *os << c.name; }

class ConvertFormTest : public testing::TestWithParam<TConversionCase> {};

// German for the life of the object, then the locale before.
struct TGermanLocale {
  // The member is initialised before this body runs, so it holds the default locale as it was
  // before the change to German.
  TGermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  ~TGermanLocale() { QLocale::setDefault(before); }
  const QLocale before;
};

// Checks a measure and picks both units as a user does.
void PickUnits(TConvertForm& form, QRadioButton* measure, int from, int to) {
  // The measure comes first, because a change of measure refills both unit lists and the positions
  // count within the new ones. A position set from code does not make a combo box emit activated,
  // which Qt keeps for a user's choice, so the signal is sent by hand after each one.
  measure->click();
  form.CmBxFromUnits->setCurrentIndex(from);
  emit form.CmBxFromUnits->activated(from);
  form.CmBxToUnits->setCurrentIndex(to);
  emit form.CmBxToUnits->activated(to);
}

TEST_P(ConvertFormTest, ShowsTheConvertedValue) {
  const TConversionCase& c = GetParam();
  TConvertForm form;
  PickUnits(form, form.*c.measure, c.from, c.to);
  // The value goes in after the units, since a change of measure sets it back to 0.
  form.EditFrom->SetValue(c.value);
  EXPECT_EQ(form.EditResult->text(), c.shown);
}

// The expected texts cover rounding, exponents and the temperature floor. Absolute zero must come
// out even: (-459.67 - 32) / 1.8 is -273.15. The last row turns 1E307 acres into square
// centimeters, 4.046856E7 to the acre, giving 4.046856E314; a double ends near 1.8E308, so the
// arithmetic and the formatting both need a wider type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFormTest,
    testing::Values(TConversionCase{"AcreToSquareFeet", &TConvertForm::RBtnArea, 0, 2, 1, "43559.66"},
                    TConversionCase{"HectaresToAcres", &TConvertForm::RBtnArea, 3, 0, 2, "4.942088"},
                    TConversionCase{"YardToFeet", &TConvertForm::RBtnDistance, 7, 1, 1, "3"},
                    TConversionCase{"FootToYards", &TConvertForm::RBtnDistance, 1, 7, 1, "0.333333333333333"},
                    TConversionCase{"BoilingCelsiusToFahrenheit", &TConvertForm::RBtnTemp, 0, 1, 100, "212"},
                    TConversionCase{"FreezingFahrenheitToCelsius", &TConvertForm::RBtnTemp, 1, 0, 32, "0"},
                    TConversionCase{"ZeroKelvinToCelsius", &TConvertForm::RBtnTemp, 2, 0, 0, "-273.15"},
                    TConversionCase{"AbsoluteZeroFahrenheitToCelsius", &TConvertForm::RBtnTemp, 1, 0, -459.67, "-273.15"},
                    TConversionCase{"AbsoluteZeroFahrenheitToKelvin", &TConvertForm::RBtnTemp, 1, 2, -459.67, "0"},
                    TConversionCase{"AbsoluteZeroCelsiusToKelvin", &TConvertForm::RBtnTemp, 0, 2, -273.15, "0"},
                    TConversionCase{"AbsoluteZeroCelsiusToFahrenheit", &TConvertForm::RBtnTemp, 0, 1, -273.15, "-459.67"},
                    TConversionCase{"AbsoluteZeroKelvinToFahrenheit", &TConvertForm::RBtnTemp, 2, 1, 0, "-459.67"},
                    TConversionCase{"TroyOunceToKilograms", &TConvertForm::RBtnWeight, 3, 1, 1, "0.03110347"},
                    TConversionCase{"SameUnit", &TConvertForm::RBtnVolume, 6, 6, 5, "5"},
                    TConversionCase{"SquareCentimeterToSquareKilometers", &TConvertForm::RBtnArea, 1, 5, 1, "1E-10"},
                    TConversionCase{"PastTheDoubleRange", &TConvertForm::RBtnArea, 0, 1, 1e307, "4.046856E314"}));

TEST(ConvertForm, OpensOnAreaAndAChangeOfMeasureEmptiesTheResult) {
  TConvertForm form;
  EXPECT_EQ(form.windowTitle(), "    Kw Convert");
  EXPECT_TRUE(form.RBtnArea->isChecked());
  EXPECT_EQ(form.CmBxFromUnits->currentText(), "Acres");
  EXPECT_EQ(form.CmBxToUnits->currentText(), "Acres");
  EXPECT_EQ(form.EditResult->text(), "");
  // Both boxes still stand on Acres, so the value comes back unchanged; this shows that setting
  // the value is enough to fill the result.
  form.EditFrom->SetValue(7);
  EXPECT_EQ(form.EditResult->text(), "7");
  form.RBtnWeight->click();
  EXPECT_EQ(form.CmBxFromUnits->count(), 8);
  // The change of measure sets the value to 0 and leaves the result empty rather than showing a
  // converted 0.
  EXPECT_EQ(form.EditFrom->Value(), 0);
  EXPECT_EQ(form.EditResult->text(), "");
}

// Tabbing into the value selects it whole, so typing replaces it; Enter there reaches the window's
// default button, Exit.
TEST(ConvertForm, TheValueIsSelectedOnEntryAndEnterCloses) {
  TConvertForm form;
  form.show();
  // Focus and key events need a window that is really up and active, so the test stops here if it
  // does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  form.BtnExit->setFocus();
  // Focus has to arrive by the Tab key, because the selection of the whole text on entry is what
  // is being tested.
  QTest::keyClick(form.BtnExit, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form.EditFrom);
  EXPECT_EQ(form.EditFrom->selectedText(), "0.00");
  // The typed digits replace the selected 0.00. From and to are the same unit at opening, so the
  // result is 12 as well.
  QTest::keyClicks(form.EditFrom, "12");
  EXPECT_EQ(form.EditResult->text(), "12");
  QTest::keyClick(form.EditFrom, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), ui::mrOk);
}

// Lengths, areas, volumes and weights take a minus sign; only temperatures have a floor.
TEST(ConvertForm, OtherMeasuresTakeNegativeValues) {
  TConvertForm form;
  PickUnits(form, form.RBtnDistance, 5, 1);  // Miles to Feet
  form.EditFrom->selectAll();
  QTest::keyClicks(form.EditFrom, "-2");
  EXPECT_EQ(form.EditFrom->text(), "-2.00");
  // A mile is 5280 feet, so -2 miles give -10560.
  EXPECT_EQ(form.EditResult->text(), "-10560");
}

TEST(ConvertForm, TemperaturesGoDownToAbsoluteZeroAndTheResultKeepsInStep) {
  TConvertForm form;
  form.RBtnTemp->click();
  // Only the target unit changes. The source stays on Celsius, the first entry, so the values
  // below go from Celsius to Fahrenheit.
  form.CmBxToUnits->setCurrentIndex(1);
  emit form.CmBxToUnits->activated(1);
  controls::THztNumericEdit* edit = form.EditFrom;
  edit->selectAll();
  QTest::keyClicks(edit, "-40");
  EXPECT_EQ(edit->text(), "-40.00");
  // -40 is the one temperature that reads the same in Celsius and Fahrenheit.
  EXPECT_EQ(form.EditResult->text(), "-40");

  // Below absolute zero (-273.15 C) the last figure is refused.
  edit->selectAll();
  // The limit is checked with each key: -2 and -27 pass, while the 4 would make -274 and is
  // dropped. The result follows what the edit kept: -27 * 1.8 + 32 is -16.6.
  QTest::keyClicks(edit, "-274");
  EXPECT_EQ(edit->text(), "-27.00");
  EXPECT_EQ(form.EditResult->text(), "-16.6");

  // A letter over a selection changes nothing; deleting it shows 0 and its result together.
  edit->selectAll();
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(edit->text(), "-27.00");
  EXPECT_EQ(form.EditResult->text(), "-16.6");
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "0.00");
  EXPECT_EQ(form.EditResult->text(), "32");

  // Kelvin has nothing below zero; Fahrenheit goes to -459.67.
  form.CmBxFromUnits->setCurrentIndex(2);
  emit form.CmBxFromUnits->activated(2);
  // The minus sign is refused under Kelvin and the 5 is still taken, so the edit shows 5.00.
  QTest::keyClicks(edit, "-5");
  EXPECT_EQ(edit->text(), "5.00");
  form.CmBxFromUnits->setCurrentIndex(1);
  emit form.CmBxFromUnits->activated(1);
  edit->selectAll();
  QTest::keyClicks(edit, "-459");
  EXPECT_EQ(edit->text(), "-459.00");
  // Source and target are both Fahrenheit here, so the value passes through unchanged.
  EXPECT_EQ(form.EditResult->text(), "-459");
  form.CmBxFromUnits->setCurrentIndex(0);  // -459 C is no temperature: no result
  emit form.CmBxFromUnits->activated(0);
  EXPECT_EQ(form.EditResult->text(), "");
}

// Runs one window through several choices in a row. Each chooser result and each answer is queued
// before the click, because the click runs the dialogs to their end before it returns. The message
// list grows over the whole test, so later checks look at its last entry.
TEST(SecDelForm, AsksWipesTheChosenFileAndSaysSo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old letter.txt");
  kw::test::WriteFile(path, QByteArray(5000, 'x'));
  ui::TScriptedDialogs script;
  TSecDelForm form;
  form.SpinEdit->setValue(2);

  // Picking the file asks first, naming it and its size; No leaves it whole.
  script.ChooseFile(path);
  script.AnswerMessage(ui::mrNo);
  form.BtnChooseFile->click();
  // The whole list is compared, which also proves that a No brings up no second message.
  EXPECT_EQ(script.Messages(), QStringList{"Overwrite 2 times and delete the file\r\n" + path +
                                           "\r\n(5000 bytes)?\r\n\r\nIt cannot be recovered afterwards."});
  EXPECT_EQ(kw::test::ReadFile(path), QByteArray(5000, 'x'));

  script.ChooseFile(path);
  script.AnswerMessage(ui::mrYes);
  // A finished wipe shows a closing notice, so this run needs a second answer after the Yes.
  script.AnswerMessage(ui::mrOk);
  form.BtnChooseFile->click();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(script.Messages().last(), "The file\r\n" + path + "\r\nhas been Securely Deleted !");
  EXPECT_EQ(form.LblFileName->text(), "");
  // Cancel is enabled only for the time of a wipe; once the file is gone it must be off again.
  EXPECT_FALSE(form.BtnCancel->isEnabled());

  // A link is refused with its reason; nothing is deleted.
  kw::test::WriteFile(dir.filePath("target"), "t");
  // On Unix this makes a symbolic link. The test stops if that fails, since the refusal below
  // could not be seen without one.
  ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("link")));
  script.ChooseFile(dir.filePath("link"));
  // The one answer queued is for the notice of the refusal; no question about overwriting comes
  // before it.
  script.AnswerMessage(ui::mrOk);
  form.BtnChooseFile->click();
  EXPECT_THAT(script.Messages().last().toStdString(), HasSubstr("is a symbolic link"));
  EXPECT_TRUE(QFile::exists(dir.filePath("target")));
  EXPECT_EQ(form.LblStatusDisplay->text(), "  Not deleted");

  // A name holding "%3" is shown as it is.
  const QString percent = dir.filePath("plan%3.txt");
  kw::test::WriteFile(percent, "p");
  script.ChooseFile(percent);
  script.AnswerMessage(ui::mrNo);
  form.BtnChooseFile->click();
  EXPECT_EQ(script.Messages().last(), "Overwrite 2 times and delete the file\r\n" + percent +
                                          "\r\n(1 bytes)?\r\n\r\nIt cannot be recovered afterwards.");

  // No file chosen: nothing happens.
  script.ChooseFile(std::nullopt);
  form.BtnChooseFile->click();
  EXPECT_TRUE(script.Unexpected().isEmpty());
}

// Takes a loan of 10,000 at 6 percent over 12 monthly payments from the payment to the table and
// the printout. The rate per month is 0.5 percent, which gives 10000 * 0.005 / (1 - 1.005^-12), or
// 860.66. The buttons follow that order: the calculation enables the table, and the table enables
// printing.
TEST(LoanCalcForm, ComputesThePaymentListsAndPrintsTheTable) {
  QTemporaryDir dir;
  ui::TScriptedDialogs script;
  TLoanCalcForm form;
  form.PrinEd->SetValue(10000);
  form.IntRateEd->SetValue(6);
  form.NoPeriodsEd->SetValue(12);
  form.BtnCalc->click();
  EXPECT_EQ(form.PmtEd->text(), QLocale().toString(860.66, 'f', 2));
  ASSERT_TRUE(form.BtnTableCalc->isEnabled());
  form.BtnTableCalc->click();
  const QString table = form.richedit->Text();
  EXPECT_EQ(table.count(QStringLiteral("860.66")), 12 + 1) << "twelve rows; the year total is 10,327.92";
  EXPECT_TRUE(table.contains("Loan Totals:"));
  EXPECT_TRUE(table.contains("10,000.00"));
  EXPECT_TRUE(form.BtnTablePrint->isEnabled());
  // The table button goes off once the table stands, so the same input is not listed twice.
  EXPECT_FALSE(form.BtnTableCalc->isEnabled());

  // The principal of the heading in the locale's currency format.
  const QString pdf = dir.filePath("amort.pdf");
  // While this variable is set, printing goes to the file it names. It is removed right after the
  // click so that later tests in the same process do not inherit it.
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  // Keeps the default locale of the moment, to be put back after printing. The table was built
  // before the switch to the United States locale; what the print step formats itself, such as the
  // principal with its dollar sign, follows the new one.
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  form.BtnTablePrint->click();
  QLocale::setDefault(locale);
  qunsetenv("KW_PRINT_TO_PDF");
  // The dash sends the extracted text to standard output, where the checks read it; -layout keeps
  // the words of a table row on one line.
  const auto text = kw::test::RunProgram("pdftotext", {"-layout", pdf, "-"});
  EXPECT_THAT(text.out.toStdString(), HasSubstr("Ve Ruvevu Amortization Table"));
  EXPECT_THAT(text.out.toStdString(), HasSubstr("$10,000.00"));
  EXPECT_THAT(text.out.toStdString(), HasSubstr("860.66"));
  EXPECT_EQ(form.richedit->Text(), table) << "the heading lines go again after printing";

  // Any change of input clears the table.
  form.PrinEd->SetValue(20000);
  EXPECT_EQ(form.richedit->Text(), "");
  EXPECT_FALSE(form.BtnTablePrint->isEnabled());
  EXPECT_TRUE(script.Unexpected().isEmpty());
}

// Under a German locale the table and the printout show amounts, the rate and dates as the edits
// and the heading's currency do.
TEST(LoanCalcForm, TheTableAndThePrintoutFollowTheLocale) {
  QTemporaryDir dir;
  ui::TScriptedDialogs script;
  // Declared before the form, so the window is built under the German locale and destroyed before
  // the earlier one returns.
  const TGermanLocale german;
  TLoanCalcForm form;
  form.PrinEd->SetValue(10000);
  form.IntRateEd->SetValue(6);
  form.NoPeriodsEd->SetValue(12);
  form.DateEdit1->setDate(QDate(2027, 3, 15));
  EXPECT_EQ(form.DateEdit1->text(), "15.03.2027") << "the first date as the locale writes it, its year whole";
  form.BtnCalc->click();
  EXPECT_EQ(form.PmtEd->text(), "860,66");
  form.BtnTableCalc->click();
  const QString table = form.richedit->Text();
  EXPECT_EQ(table.count(QStringLiteral("860,66")), 12);
  EXPECT_FALSE(table.contains("860.66"));
  // The balance after the first payment: interest is 50.00, so 810.66 of the 860.66 goes to the
  // principal and 10,000.00 falls to 9,189.34, written here with the German separators.
  EXPECT_TRUE(table.contains("9.189,34"));
  // The table writes the year with two digits, unlike the date edit above, which shows all four.
  EXPECT_TRUE(table.contains("15.03.27"));

  const QString pdf = dir.filePath("amort.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  form.BtnTablePrint->click();
  qunsetenv("KW_PRINT_TO_PDF");
  const std::string text = kw::test::RunProgram("pdftotext", {"-layout", pdf, "-"}).out.toStdString();
  EXPECT_THAT(text, HasSubstr("10.000,00"));
  EXPECT_THAT(text, HasSubstr("6,000 %"));
  EXPECT_THAT(text, HasSubstr("15.03.27"));
  // Looks for the rate with a decimal point, which would mean that some part of the printout
  // formats numbers without the locale.
  EXPECT_THAT(text, testing::Not(HasSubstr("6.000 %")));
  EXPECT_TRUE(script.Unexpected().isEmpty());
}

// The result shows the decimal separator the value is typed with, whatever the C library's locale.
TEST(ConvertForm, TheResultFollowsTheLocaleOfTheValue) {
  const TGermanLocale german;
  TConvertForm form;
  PickUnits(form, form.RBtnDistance, 1, 7);  // Feet to Yards
  form.EditFrom->selectAll();
  // The comma is typed as a German user would type it. 1.5 feet are half a yard, so the result
  // must read 0,5.
  QTest::keyClicks(form.EditFrom, "1,5");
  EXPECT_EQ(form.EditFrom->text(), "1,50");
  EXPECT_EQ(form.EditResult->text(), "0,5");
  // The exponent form takes the comma as well, not only plain decimals.
  EXPECT_EQ(FloatToStr(1.5e-10L), "1,5E-10");
}

TEST(LoanCalcForm, RefusesWhatHasNoAnswer) {
  ui::TScriptedDialogs script;
  TLoanCalcForm form;
  form.PrinEd->SetValue(10000);
  form.IntRateEd->SetValue(0.5);
  form.NoPeriodsEd->SetValue(12);
  script.AnswerMessage(ui::mrOk);
  form.BtnCalc->click();
  EXPECT_EQ(script.Messages().last(), "Must fill in the interest rate!");

  form.IntRateEd->SetValue(6);
  form.NoPeriodsEd->SetValue(0);
  // With the number of payments at 0 and a payment given, the number is what has to be found. At 6
  // percent the first month's interest on 10,000 is 50.00, so a payment of 40 would never bring
  // the debt down and no number exists.
  form.PmtEd->SetValue(40);
  script.AnswerMessage(ui::mrOk);
  form.BtnCalc->click();
  EXPECT_THAT(script.Messages().last().toStdString(), HasSubstr("does not cover the interest of 50.00"));
  EXPECT_EQ(form.NoPeriodsEd->AsInteger(), 0);
  EXPECT_FALSE(form.BtnTableCalc->isEnabled());

  // A principal beyond the integer range still counts as filled; a hundred million payments are not listed.
  form.PrinEd->SetValue(999999999999999.0);
  form.IntRateEd->SetValue(99);
  form.NoPeriodsEd->SetValue(99999999);
  // The payment goes back to 0 so that it is the unknown again; the check below shows it is still
  // 0 after the refusal.
  form.PmtEd->SetValue(0);
  script.AnswerMessage(ui::mrOk);
  form.BtnCalc->click();
  EXPECT_THAT(script.Messages().last().toStdString(), HasSubstr("A loan of 99999999 payments is too long"));
  EXPECT_EQ(form.PmtEd->Value(), 0);
  EXPECT_FALSE(form.BtnTableCalc->isEnabled());
  // Beyond the integer range the message names the number typed, not the range's end.
  form.NoPeriodsEd->SetValue(5000000000.0);
  script.AnswerMessage(ui::mrOk);
  form.BtnCalc->click();
  EXPECT_THAT(script.Messages().last().toStdString(), HasSubstr("A loan of 5000000000 payments is too long"));
  EXPECT_FALSE(form.BtnTableCalc->isEnabled());
}


// The table shows every column whole, each text starting at its own column, in the window and on
// the printed page (rendered: no ink past the margins, which are 0.9 inch).
struct TLoanTableCase {
  const char* name;
  double principal;
  int periodKind;  // Monthly, Semi-Monthly, Quarterly, Yearly
  int payments;
};

void PrintTo(const TLoanTableCase& c, std::ostream* os) { *os << c.name; }

class LoanTableFits : public testing::TestWithParam<TLoanTableCase> {};

// Builds the table in a visible window, measures its columns there, then prints it and measures
// the ink on the first page. The window must be shown first, because widths and scroll ranges are
// only settled once it is laid out.
TEST_P(LoanTableFits, OnScreenAndOnPaper) {
  const TLoanTableCase& c = GetParam();
  QTemporaryDir dir;
  ui::TScriptedDialogs script;
  TLoanCalcForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.PrinEd->SetValue(c.principal);
  form.IntRateEd->SetValue(6);
  form.NoPeriodsEd->SetValue(c.payments);
  form.ComboBox1->setCurrentIndex(c.periodKind);
  form.BtnCalc->click();
  form.BtnTableCalc->click();
  // Lets pending layout and resize events run, so the widths read below are the final ones.
  QCoreApplication::processEvents();
  ASSERT_TRUE(script.Unexpected().isEmpty());

  // The header's sections together must not be wider than the header itself, or its last column
  // would be cut off.
  EXPECT_LE(form.HeaderControl1->length(), form.HeaderControl1->width());
  EXPECT_EQ(form.richedit->horizontalScrollBar()->maximum(), 0) << "every line whole in the window";
  QTextDocument* document = form.richedit->document();
  const QTextBlock first = document->begin();
  // The call is made for its effect, not its value: asking for the rectangle makes the document
  // lay out this block, so that the line read in the loop below exists.
  document->documentLayout()->blockBoundingRect(first);
  const QList<QTextOption::Tab> stops = first.blockFormat().tabPositions();
  // Five stops part six columns; the first column starts at the margin and needs none.
  ASSERT_EQ(stops.size(), 5);
  const QString line = first.text();
  // Visits each tab in the first row. The text after the tab at position at begins at at + 1, and
  // its x must lie within one pixel of stop k. If a column's text ran past its stop, the tab would
  // jump to a later one and the check would fail for that column.
  for (int k = 0, at = int(line.indexOf('\t')); at >= 0; ++k, at = int(line.indexOf('\t', at + 1)))
    EXPECT_NEAR(first.layout()->lineAt(0).cursorToX(at + 1), stops[k].position, 1) << "column " << k + 1;

  const QString pdf = dir.filePath("amort.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  form.BtnTablePrint->click();
  qunsetenv("KW_PRINT_TO_PDF");
  // Section 5 counts from zero, so this is the sixth column, the balance after the first payment.
  // It stands last in the row and would be the first to go if the page were too narrow.
  const QString balance = line.section('\t', 5).trimmed();
  const auto text = kw::test::RunProgram("pdftotext", {"-f", "1", "-l", "1", "-layout", pdf, "-"});
  EXPECT_THAT(text.out.toStdString(), HasSubstr(balance.toStdString()));
  EXPECT_THAT(text.out.toStdString(), HasSubstr(form.ComboBox1->currentText().toStdString()));
  // At 72 dots per inch one pixel is one point, so margins in inches turn into pixels by a factor
  // of 72. With -gray the output is a PGM file named after the page.
  const auto render = kw::test::RunProgram("pdftoppm", {"-f", "1", "-l", "1", "-r", "72", "-gray", pdf, dir.filePath("page")});
  ASSERT_EQ(render.exitCode, 0);
  // pdftoppm pads the page number to the width of the page count, so the name page-1 holds for
  // printouts of fewer than ten pages.
  const QImage page(dir.filePath("page-1.pgm"));
  ASSERT_FALSE(page.isNull());
  // Both start beyond the opposite edge, so the first dark pixel sets them. Gray values of 160 and
  // above count as paper, which leaves out the faint edges of smoothed letters.
  int left = page.width(), right = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 160) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // 0.9 * 72 is 64.8, cut to 64. With one pixel allowed for smoothing, ink may begin at column 63;
  // on a page 612 pixels wide it may reach column 549.
  const int margin = int(0.9 * 72);
  EXPECT_GE(left, margin - 1);
  EXPECT_LE(right, page.width() - margin + 1);
}

// The loans run from everyday amounts to twelve digits before the decimal point, since the widest
// number decides whether the columns fit. The last argument names each test after its case;
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Loans, LoanTableFits,
                         testing::Values(TLoanTableCase{"Ordinary", 150000, 0, 360},
                                         TLoanTableCase{"BillionsSemiMonthly", 1.5e9, 1, 48},
                                         TLoanTableCase{"LargestPrincipalQuarterly", 999999999999.0, 2, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers the file chooser from the script and leaves no window active, as a closing chooser does
// for a moment; the boxes are the real ones.
class TChooserThenRealBoxes : public ui::TScriptedDialogs {
 public:
  bool OpenFile(ui::TFileDialog& dialog) override {
    const bool chosen = TScriptedDialogs::OpenFile(dialog);
    QApplication::setActiveWindow(nullptr);
    return chosen;
  }
  int MessageDlg(const QString& text, ui::TMsgDlgType type, ui::TMsgDlgButtons buttons) override {
    // Both forms of the call end in the one below, so there is a single place that steps aside for
    // the real box.
    return MessageDlg(text, type, buttons, QString());
  }
  int MessageDlg(const QString& text, ui::TMsgDlgType type, ui::TMsgDlgButtons buttons, const QString& caption) override {
    // Takes this object out as the dialog service while the box is open, so that ui::MessageDlg
    // shows a real one instead of calling back into this method. The service that was installed is
    // kept and put back afterwards.
    ui::DialogService* self = ui::InstallDialogService(nullptr);
    const int answer = ui::MessageDlg(text, type, buttons, caption);
    ui::InstallDialogService(self);
    return answer;
  }
};

// Input that reaches the window while it wipes: only Cancel is taken (Escape and a close of the
// window press it); the passes stay as chosen and no other file can be picked.
enum class TWipeInput { PassesKey, ClickOK, ClickSelectFile, Escape, Close };
struct TWipeCase {
  const char* name;
  TWipeInput input;
};

class SecDelInputTest : public testing::TestWithParam<TWipeCase> {};

// Starts a wipe, waits until the status line reports the first pass, and then sends one kind of
// input from inside the running wipe. The click on the file button returns only when the wipe has
// ended, so the input must come from a call queued beforehand, which runs when the wipe processes
// events.
TEST_P(SecDelInputTest, OnlyCancelIsTakenDuringAWipe) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secret.txt");
  kw::test::WriteFile(path, QByteArray(300000, 's'));
  ui::TScriptedDialogs script;
  TSecDelForm form;
  form.SpinEdit->setValue(2);
  form.show();
  const TWipeInput input = GetParam().input;
  const bool cancels = input == TWipeInput::Escape || input == TWipeInput::Close;
  // The queued calls belong to this object and are dropped with it, so none can run after the
  // local variables they refer to are gone.
  QObject watch;
  bool sent = false;
  // A std::function held by reference, because it has to queue itself again. As long as the status
  // line shows something other than the first pass, it posts another look and returns.
  std::function<void()> look = [&] {
    if (!form.LblStatusDisplay->text().startsWith("  Pass 1")) {
      QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
      return;
    }
    sent = true;
    switch (input) {
      case TWipeInput::PassesKey:
        // Would raise the passes from 2 to 3 if the key were let through; the value is checked at
        // the end.
        QTest::keyClick(form.SpinEdit, Qt::Key_Up);
        break;
      case TWipeInput::ClickOK:
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        break;
      case TWipeInput::ClickSelectFile:
        QTest::mouseClick(form.BtnChooseFile, Qt::LeftButton);
        break;
      case TWipeInput::Escape:
        QTest::keyClick(form.SpinEdit, Qt::Key_Escape);
        break;
      case TWipeInput::Close:
        form.close();
        break;
    }
  };
  QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  script.ChooseFile(path);
  script.AnswerMessage(ui::mrYes);
  // A wipe that runs to its end shows a notice that needs an answer. A cancelled one shows none,
  // and an answer left over would fail the AllAnswered check.
  if (!cancels) script.AnswerMessage(ui::mrOk);
  form.BtnChooseFile->click();
  // Delivers whatever is still waiting in the event queue, so that input merely put off during the
  // wipe would show its effect before the checks.
  QApplication::processEvents();
  ASSERT_TRUE(sent);
  // The file survives exactly when the wipe was cancelled; the three other inputs must not keep it
  // from being deleted.
  EXPECT_EQ(QFile::exists(path), cancels);
  if (cancels) EXPECT_EQ(form.LblStatusDisplay->text(), "  Cancelled: the file was not deleted");
  EXPECT_EQ(form.SpinEdit->value(), 2);
  // Escape stops the wipe and leaves the window open, while a close stops it and then closes the
  // window too.
  EXPECT_EQ(form.isVisible(), input != TWipeInput::Close);
  EXPECT_TRUE(script.AllAnswered());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_FALSE(form.BtnCancel->isEnabled());
  // The hold on input must be gone after every way out, or the window would stay deaf to the
  // keyboard and mouse.
  EXPECT_FALSE(ui::TInputHold::Holds(form.SpinEdit));
}

INSTANTIATE_TEST_SUITE_P(Inputs, SecDelInputTest,
                         testing::Values(TWipeCase{"PassesKey", TWipeInput::PassesKey},
                                         TWipeCase{"ClickOK", TWipeInput::ClickOK},
                                         TWipeCase{"ClickSelectFile", TWipeInput::ClickSelectFile},
                                         TWipeCase{"Escape", TWipeInput::Escape},
                                         TWipeCase{"Close", TWipeInput::Close}),
                         [](const auto& info) { return std::string(info.param.name); });

// The question opens over the middle of the window, not over another window of the program (a
// small one in the screen's corner).
TEST(SecDelForm, TheQuestionOpensOverTheWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("letter.txt");
  kw::test::WriteFile(path, "x");
  // A second visible top-level window, which a box without the right parent might be centred on
  // once no window is active.
  QWidget corner;
  corner.setGeometry(650, 520, 120, 60);
  corner.show();
  TChooserThenRealBoxes script;
  script.ChooseFile(path);
  TSecDelForm form;
  form.move(40, 30);
  QRect box, window;
  // Queued before exec, so it runs inside the dialog's own event loop, when the window has been
  // placed and its frame can be measured.
  QTimer::singleShot(0, &form, [&] {
    window = form.frameGeometry();
    // Must be queued before the click below: the click stays inside the message box until it is
    // answered, and only this call, run by the box's loop, can measure it and press No.
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Leaves only the lambda when it fails. The rectangle then stays null, which the check after
      // exec catches.
      ASSERT_NE(shown, nullptr);
      box = shown->frameGeometry();
      shown->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(form.BtnChooseFile, Qt::LeftButton);
    // Ends the exec below once the question has been answered; nothing else would close the
    // window.
    form.done(QDialog::Rejected);
  });
  form.exec();
  ASSERT_FALSE(box.isNull());
  // Up to two pixels of difference are allowed, as halving odd widths and heights rounds.
  EXPECT_LE((box.center() - window.center()).manhattanLength(), 2) << box.x() << "," << box.y();
  EXPECT_EQ(kw::test::ReadFile(path), "x");
}

}  // namespace
}  // namespace kw::utilities
