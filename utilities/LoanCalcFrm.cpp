/*
 * Solves a loan for the one figure left blank, then lists and prints its payments. The work runs
 * in a fixed order that the buttons enforce: BtnCalcClick stores the solved loan in loan_ and
 * enables the table button, BtnTableCalcClick turns loan_ into tabbed text and enables printing,
 * and a change to an input field clears the text and disables both again. The header's section
 * widths are the shared measure: padding, tab stops and the printed columns are all derived from
 * them, so a changed width calls for SetTabStops.
 */
#include "utilities/LoanCalcFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "controls/HeaderControl.h"
#include "controls/HztNumericEdit.h"
#include "controls/SpeedButton.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "words/kwRich.h"

namespace kw::utilities {

using ui::Named;

namespace {

// Starting widths of the six header sections, in pixels. FitColumns widens sections for longer
// texts and does not narrow them again.
const int SectionWidths[] = {60, 70, 100, 100, 100, 110};
constexpr int ColumnGap = 8;  // between a column's widest text and the next column
// Amounts and dates in the user's locale, as the edits and the printout's heading show them.
// "#,###,##0.00": with the locale's group separator, also where the locale leaves it out by default.
QString Money(double value) {
  // Rounded to the cent before formatting: 1234.567 becomes 1234.57, shown as "1,234.57" in a US
  // English locale. The option is changed on a local QLocale, so the program's default locale
  // stays as it is.
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(std::round(value * 100) / 100, 'f', 2);
}

QString ShortDate(const QDate& date) { return QLocale().toString(date, QLocale::ShortFormat); }

// The locale's short date for typing, with the year whole: a two-figure year typed would land in
// another century.
QString ShortDateFormat() {
  // A run of y of any length becomes four: "M/d/yy" turns into "M/d/yyyy".
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  static const QRegularExpression year(QStringLiteral("y+"));
  return format.replace(year, QStringLiteral("yyyy"));
}

// The principal in the print heading: the locale's currency format, right-aligned in 12.
QString PrincipalHeading(double value) {
  return QStringLiteral("%1").arg(QLocale().toCurrencyString(value, QString(), 2), 12);
}

void SetColour(controls::THztNumericEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, colour);
  edit->setPalette(palette);
}

}  // namespace

TLoanCalcForm::TLoanCalcForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("LoanCalcForm"));
  setWindowTitle(QStringLiteral("    Payment Amortization"));
  resize(571, 357);

  PrinEd = Named<controls::THztNumericEdit>("PrinEd", this);
  IntRateEd = Named<controls::THztNumericEdit>("IntRateEd", this);
  IntRateEd->SetDecimals(3);
  NoPeriodsEd = Named<controls::THztNumericEdit>("NoPeriodsEd", this);
  NoPeriodsEd->SetDecimals(0);
  PmtEd = Named<controls::THztNumericEdit>("PmtEd", this);
  DateEdit1 = Named<QDateEdit>("DateEdit1", QDate::currentDate(), this);
  DateEdit1->setDisplayFormat(ShortDateFormat());
  DateEdit1->setCalendarPopup(true);
  ComboBox1 = Named<QComboBox>("ComboBox1", this);
  // The order must match the table in PeriodsPerYear, which is indexed by the position chosen
  // here.
  ComboBox1->addItems({QStringLiteral("Monthly"), QStringLiteral("Semi-Monthly"), QStringLiteral("Quarterly"),
                       QStringLiteral("Yearly")});
  ComboBox1->setCurrentIndex(0);

  // Theme icons, which show plainly when their button is off; print and exit look as the main window's.
  BtnCalc = SpeedButton(this, "BtnCalc", QStringLiteral("Calculate the payment"), "accessories-calculator");
  BtnTableCalc = SpeedButton(this, "BtnTableCalc", QStringLiteral("Display amortization table"), "x-office-spreadsheet");
  BtnTablePrint = SpeedButton(this, "BtnTablePrint", QStringLiteral("Print amortization table"), "document-print");
  BtnExit = SpeedButton(this, "BtnExit", QStringLiteral("Exit"), "application-exit");
  // Both stay off until there is something to work on: a solved loan for the table, a table for
  // the printer.
  BtnTableCalc->setEnabled(false);
  BtnTablePrint->setEnabled(false);

  HeaderControl1 = Named<THeaderControl>("HeaderControl1", this);
  const char* const titles[] = {"  Pmt #   ", "Pmt Date    ", "Payment       ", "Principal       ",
                                "Interest        ", "Balance         "};
  for (int i = 0; i < 6; ++i) {
    HeaderControl1->AddSection(QString::fromLatin1(titles[i]), SectionWidths[i], false);
    if (i > 0) HeaderControl1->SetSectionAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
  }
  richedit = Named<words::TkwRichEdit>("richedit", this);
  richedit->SetReadOnly(true);
  richedit->SetWordWrap(false);
  richedit->setFocusPolicy(Qt::NoFocus);
  // A bar that is shown all the time takes a constant width, which SetTabStops adds to the table's
  // minimum width.
  richedit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (auto set : {&words::TMargin::SetTop, &words::TMargin::SetBottom, &words::TMargin::SetLeft,
                   &words::TMargin::SetRight})
    (richedit->Margins().*set)(900);
  // Needs the header's sections and the edit's font and scroll bar, so it comes after all of them
  // are set up.
  SetTabStops();

  auto* fields = new QGridLayout;
  const std::pair<const char*, QWidget*> captions[] = {{"Principal", PrinEd},      {"Interest Rate", IntRateEd},
                                                       {"No of Periods", NoPeriodsEd}, {"Payment", PmtEd},
                                                       {"1st Pmt Date", DateEdit1},  {"Periods are:", ComboBox1}};
  for (int i = 0; i < 6; ++i) {
    fields->addWidget(new QLabel(QString::fromLatin1(captions[i].first), this), 0, i);
    fields->addWidget(captions[i].second, 1, i);
  }
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {BtnCalc, BtnTableCalc, BtnTablePrint}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(BtnExit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->addWidget(HeaderControl1);
  layout->addWidget(richedit, 1);

  // Connected after the fields have their first values, so that filling the combo box does not
  // already run PrinEdChange.
  for (controls::THztNumericEdit* edit : {PrinEd, IntRateEd, NoPeriodsEd, PmtEd})
    edit->OnChange = [this](QObject*) { PrinEdChange(); };
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TLoanCalcForm::PrinEdChange);
  connect(DateEdit1, &QDateEdit::dateChanged, this, &TLoanCalcForm::PrinEdChange);
  connect(BtnCalc, &QToolButton::clicked, this, &TLoanCalcForm::BtnCalcClick);
  connect(BtnTableCalc, &QToolButton::clicked, this, &TLoanCalcForm::BtnTableCalcClick);
  connect(BtnTablePrint, &QToolButton::clicked, this, &TLoanCalcForm::BtnTablePrintClick);
  connect(BtnExit, &QToolButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

int TLoanCalcForm::PeriodsPerYear() const {
  static const int Periods[] = {12, 24, 4, 1};
  // A combo box with nothing selected reports -1, which the clamp turns into 0, the monthly 12.
  return Periods[std::clamp(ComboBox1->currentIndex(), 0, 3)];
}

// The table no longer matches the inputs, so it is dropped and has to be solved for again. A
// tinted principal or payment gets its normal background back once it is emptied; while it holds a
// value the tint stays.
void TLoanCalcForm::PrinEdChange() {
  richedit->Clear();
  BtnTableCalc->setEnabled(false);
  BtnTablePrint->setEnabled(false);
  for (controls::THztNumericEdit* edit : {PrinEd, PmtEd})
    if (edit->Value() == 0) SetColour(edit, palette().color(QPalette::Base));
}

void TLoanCalcForm::BtnCalcClick() {
  if (IntRateEd->AsInteger() == 0) {
    ui::MessageDlg(QStringLiteral("Must fill in the interest rate!"), ui::TMsgDlgType::mtInformation, ui::mbOK);
    IntRateEd->setFocus();
    return;
  }
  // Each comparison adds 0 or 1. With the rate filled in, 3 means that exactly one of principal,
  // periods and payment is blank, which is the one to solve for; 2 or less leaves too many
  // unknowns and 4 leaves none.
  const int filled = (PrinEd->AsInteger() >= 1) + (IntRateEd->AsInteger() >= 1) + (NoPeriodsEd->AsInteger() >= 1) +
                     (PmtEd->AsInteger() >= 1);
  if (filled < 3) {
    ui::MessageDlg(QStringLiteral("Must fill in 2 of:\r\nPrincipal, # Periods, or Payment"),
                   ui::TMsgDlgType::mtInformation, ui::mbOK);
    (PrinEd->AsInteger() == 0 ? PrinEd : NoPeriodsEd->AsInteger() == 0 ? NoPeriodsEd : PmtEd)->setFocus();
    return;
  }
  if (filled == 4) {
    ui::MessageDlg(QStringLiteral("Must leave blank, one of :  \r\nPrincipal, # Periods, or Payment"),
                   ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  // The whole number as typed: one beyond the integer range is refused as too long, not cut to it.
  TLoan loan{PrinEd->AsCurrency(), IntRateEd->Value() * 0.01 / PeriodsPerYear(),
             std::trunc(double(NoPeriodsEd->AsFloat())), PmtEd->AsCurrency()};
  // The blank field reads as zero and names the unknown. For 10000 at 6 % over 12 monthly
  // payments, P is 10000, the rate per period 6 * 0.01 / 12 = 0.005 and n is 12, so neither test
  // matches and the payment is sought.
  const TLoanUnknown unknown = loan.P == 0   ? TLoanUnknown::Principal
                               : loan.n == 0 ? TLoanUnknown::Periods
                                             : TLoanUnknown::Payment;
  try {
    // Works on the local loan: when it throws, loan_, solved_ and the fields are still as they
    // were before the click.
    SolveLoan(loan, unknown);
  } catch (const ELoanCalc& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtInformation, ui::mbOK);
    PmtEd->setFocus();
    return;
  }
  // Showing a result clears the table through OnChange; the stored values keep full precision.
  switch (unknown) {
    case TLoanUnknown::Principal:
      PrinEd->SetAsCurrency(loan.P);
      SetColour(PrinEd, QColor(0xFE, 0xFE, 0xDA));
      break;
    case TLoanUnknown::Periods:
      // The field takes a whole count, so 35.6 would show as 36, while loan_ below receives loan.n
      // unrounded.
      NoPeriodsEd->SetAsInteger(int(std::nearbyint(loan.n)));
      break;
    case TLoanUnknown::Payment:
      PmtEd->SetAsCurrency(loan.A);
      SetColour(PmtEd, palette().color(QPalette::ToolTipBase));
      break;
  }
  loan_ = loan;
  solved_ = true;
  // Must follow the switch: writing the result into its field runs PrinEdChange, which turns this
  // button off.
  BtnTableCalc->setEnabled(true);
}

// The tab stops at the sections' left edges, in dialog units of the table's font; the text area is
// wide enough to show every section whole.
void TLoanCalcForm::SetTabStops() {
  // A dialog unit is a quarter of the font's average character width. A section starting at 130
  // pixels with an average of 6 gives 130 * 4 / 6 = 86.7, so a stop at 87. The first column starts
  // at the edge and needs no stop.
  const double average = QFontMetricsF(richedit->Font()).averageCharWidth();
  QList<int> stops;
  for (int i = 1; i < 6; ++i) stops << int(std::lround(HeaderControl1->sectionPosition(i) * 4 / average));
  richedit->EMSetTabStops(stops);
  const int length = HeaderControl1->length();
  HeaderControl1->setMinimumWidth(length);
  richedit->setMinimumWidth(length + 2 * richedit->frameWidth() + richedit->verticalScrollBar()->sizeHint().width() +
                            int(std::ceil(2 * richedit->document()->documentMargin())));
}

// A section narrower than the widest text of its column (a large loan's amounts, a wide font) is
// widened to it, so that no text runs into the next column or out of sight.
void TLoanCalcForm::FitColumns(const std::vector<TAmortLine>& table) {
  // Measured in the edit's font, in which the table is shown, not in the header's.
  const QFontMetricsF metrics(richedit->Font());
  std::array<double, 6> widest{};
  const auto widen = [&](int column, const QString& text) {
    widest[column] = std::max(widest[column], metrics.horizontalAdvance(text));
  };
  for (const TAmortLine& line : table) {
    if (line.kind == TAmortLine::Payment) {
      widen(0, QString::number(line.number));
      widen(1, ShortDate(line.date));
      widen(5, Money(line.balance));
    } else {
      // A totals line has a label in the date column and neither number nor balance, so columns 0
      // and 5 are measured from payment lines alone.
      widen(1, line.label);
    }
    widen(2, Money(line.payment));
    widen(3, Money(line.principal));
    widen(4, Money(line.interest));
  }
  for (int i = 0; i < 6; ++i) {
    // A widest text of 97.3 pixels needs 98 + 8 = 106, so a section of 100 grows to 106 and one of
    // 120 stays.
    const int needed = int(std::ceil(widest[i])) + ColumnGap;
    if (HeaderControl1->sectionSize(i) < needed) HeaderControl1->resizeSection(i, needed);
  }
  // Widening a section moves the left edges of those after it, so the stops are worked out again.
  SetTabStops();
}

// Right-aligns by putting pad in front until the text measures at least width pixels; it may
// overshoot by just under one pad. Text that is already wide enough comes back unchanged. The pad
// must have a width of its own, or the loop would not end.
QString TLoanCalcForm::PadTo(const QString& text, double width, const QString& pad) const {
  const QFontMetricsF metrics(richedit->Font());
  QString padded = text;
  while (metrics.horizontalAdvance(padded) < width) padded.prepend(pad);
  return padded;
}

double TLoanCalcForm::SectionWidth(int section) const { return HeaderControl1->sectionSize(section); }

QString TLoanCalcForm::FormatLines(const TAmortLine& line) const {
  const auto w = [this](int section) { return SectionWidth(section); };
  // Targets follow the current section widths. At the starting widths the number is padded to (60
  // - 8) * 0.5 = 26 pixels, the date to 62, the three amounts to 66 and the balance to 79.
  return PadTo(QString::number(line.number), (w(0) - 8) * 0.5, QStringLiteral("  ")) + '\t' +
         PadTo(ShortDate(line.date), w(1) - 8) + '\t' +
         PadTo(Money(line.payment), w(2) * 0.5 + 16) + '\t' + PadTo(Money(line.principal), w(3) * 0.5 + 16) + '\t' +
         PadTo(Money(line.interest), w(4) * 0.5 + 16) + '\t' + PadTo(Money(line.balance), w(5) * 0.5 + 24);
}

QString TLoanCalcForm::FormatTotals(const TAmortLine& line) const {
  const auto w = [this](int section) { return SectionWidth(section); };
  // Begins with a tab to leave the number column empty and uses the same widths as FormatLines, so
  // that totals line up under their payments.
  return '\t' + PadTo(line.label, w(1) - 8) + '\t' + PadTo(Money(line.payment), w(2) * 0.5 + 16) + '\t' +
         PadTo(Money(line.principal), w(3) * 0.5 + 16) + '\t' + PadTo(Money(line.interest), w(4) * 0.5 + 16);
}

void TLoanCalcForm::BtnTableCalcClick() {
  if (!solved_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    // The destructor puts the cursor back even when building the table throws.
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  richedit->Clear();
  TLoan loan = loan_;
  // The table starts from the principal shown in the field; the other figures come from loan_
  // unrounded. The copy leaves loan_ itself untouched.
  loan.P = PrinEd->AsCurrency();
  const std::vector<TAmortLine> table = AmortizationTable(loan, DateEdit1->date(), PeriodsPerYear());
  // Comes before the lines are formatted, because their padding depends on the final section
  // widths.
  FitColumns(table);
  QStringList lines;
  for (const TAmortLine& line : table) {
    if (line.kind == TAmortLine::Payment) {
      lines << FormatLines(line);
      continue;
    }
    // A blank line sets totals off from the payments above; a year's totals get another below,
    // before the next year's payments.
    lines << QString() << FormatTotals(line);
    if (line.kind == TAmortLine::YearTotal) lines << QString();
  }
  richedit->SetText(lines.join(QStringLiteral("\r\n")));
  BtnTableCalc->setEnabled(false);
  BtnTablePrint->setEnabled(true);
}

void TLoanCalcForm::BtnTablePrintClick() {
  const QFont screenFont = richedit->Font();
  // Hidden so that the print font and heading do not flash up on the screen.
  richedit->hide();
  richedit->SetFont(QFont(QStringLiteral("Times New Roman"), 12));
  const QString tab = QStringLiteral("\t");
  const QStringList heading{
      tab.repeated(4) + QStringLiteral("Ve Ruvevu Amortization Table"),
      QString(),
      tab + QStringLiteral("Principal:") + tab + tab + PrincipalHeading(PrinEd->AsCurrency()) + tab + tab +
          QStringLiteral("1st Payment Date:  ") + tab + ShortDate(DateEdit1->date()),
      tab + QStringLiteral("Interest Rate:  ") + tab + tab + QStringLiteral("%1").arg(QLocale().toString(IntRateEd->Value(), 'f', 3), 10) +
          QStringLiteral(" %") + tab + tab + QStringLiteral("Payments are:  ") + tab + ComboBox1->currentText(),
      tab + QStringLiteral("No. of payments:  ") + tab + QStringLiteral("%1").arg(NoPeriodsEd->AsInteger(), 10),
      QString(),
      QStringLiteral("    Pmt #    Pmt Date") + tab + QStringLiteral("     Payment") + tab + QStringLiteral("     Principal") +
          tab + QStringLiteral("     Interest") + tab + QStringLiteral("        Balance"),
      QString(),
  };
  // Taken before the heading goes in: it is both the body of the printout and the text put back
  // afterwards.
  const QString table = richedit->Text();
  struct TRestore {
    TLoanCalcForm& form;
    QFont font;
    QString text;
    ~TRestore() {
      form.richedit->SetText(text);
      form.richedit->SetFont(font);
      // Follows SetFont, since the stops are computed from the font then in use, and replaces
      // those set for the page.
      form.SetTabStops();
      form.richedit->show();
    }
  } restore{*this, screenFont, table};
  richedit->SetText(heading.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + table);
  FitPrintedColumns(heading.mid(2, 3) + table.split(QStringLiteral("\r\n")));
  richedit->Print(QStringLiteral("Kw Amort Table"));
}

// The page's font is wider than the window's: the columns are stretched alike until every text of
// the table and of the loan's figures above it fits its column, the first date and the period kind
// get a stop of their own, and the whole is made smaller when it would still pass the right margin.
void TLoanCalcForm::FitPrintedColumns(const QStringList& lines) {
  const print::TDeviceCaps caps = print::Printer()->Caps();
  const richedit::TRect& margins = richedit->Margins().TwipsRect();
  const QFont pageFont = richedit->Font();
  const QFontMetricsF metrics(pageFont);
  // Paper width in inches less the margins (1440 twips to the inch), turned into the font's
  // pixels. 4800 dots at 600 per inch are 8 inches; with margins of 720 twips on both sides 7
  // remain, or 672 pixels at 96 per inch.
  const double printable =
      (double(caps.horzRes) / caps.logPixelsX - (margins.left + margins.right) / 1440.0) * metrics.fontDpi();
  double stretch = 1, lastColumn = 0;
  for (const QString& line : lines) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // The last field of a line has no tab after it and cannot push another column, so it is left
    // out. A text of 82 pixels in a section of 60 asks for (82 + 8) / 60 = 1.5, and the largest
    // such factor applies to all columns.
    for (int k = 0; k + 1 < fields.size() && k < 5; ++k)
      stretch = std::max(stretch, (metrics.horizontalAdvance(fields[k]) + ColumnGap) / SectionWidth(k));
    // Lines with seven fields are the first two of the loan's figures, whose sixth field is a
    // caption with a value behind it.
    if (fields.size() > 6) lastColumn = std::max(lastColumn, metrics.horizontalAdvance(fields[5]) + ColumnGap);
  }
  QList<double> stops;
  for (int i = 1; i < 6; ++i) stops << HeaderControl1->sectionPosition(i) * stretch;
  // The stop for that value, placed after the wider of the caption and the stretched balance
  // column.
  stops << stops.last() + std::max(lastColumn, SectionWidth(5) * stretch);
  double scale = 1;
  // Text widths need not shrink exactly in step with the point size, so the result is measured
  // again, at most four times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    QFont font = pageFont;
    font.setPointSizeF(pageFont.pointSizeF() * scale);
    richedit->SetFont(font);
    const double average = QFontMetricsF(font).averageCharWidth();
    QList<int> units;
    // Font and stops shrink by the same scale; rounding up keeps a stop from falling short of its
    // column.
    for (const double stop : stops) units << int(std::ceil(stop * scale * 4 / average));
    richedit->EMSetTabStops(units);
    const double extent = richedit->document()->idealWidth();
    if (extent <= printable) break;
    // With 672 pixels available and 800 taken, the scale becomes 672 / 800 * 0.99 = 0.83; the
    // extra hundredth allows for rounding.
    scale *= printable / extent * 0.99;
  }
}

void ShowLoanCalcForm(QWidget* owner) {
  TLoanCalcForm form(owner);
  ui::ShowModal(form);
}

}  // namespace kw::utilities
