/*
 * Shows a year calendar above a combo box of years, in a modal dialog. The constructor sets the
 * look of the calendar and builds the layout; ShowYearCalForm supplies the years and picks the
 * starting entry. A change of the combo's index runs CmBxYearsChange, which passes the year to the
 * calendar and rewrites the title.
 */
#include "pim/YearCalFrm.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "pim/YearCal.h"
#include "platform/ui/Dialogs.h"

TYearCalForm::TYearCalForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("YearCalForm"));
  setWindowTitle(QStringLiteral("  Year Calendar "));
  YearCal = new TGvYearCal(this);
  YearCal->setObjectName(QStringLiteral("YearCal"));
  YearCal->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  YearCal->SetColor(QColor(0xFF, 0xFF, 0xE1));  // the tooltip background
  YearCal->SetDisplayYear(true);
  YearCal->SetCtl3D(true);
  YearCal->SetMonthColor(QColor(0x00, 0x00, 0x80));
  YearCal->SetSaturdayColor(Qt::black);
  YearCal->SetSundayColor(Qt::red);
  YearCal->SetWeekColor(QColor(0x80, 0x00, 0x00));
  YearCal->SetCurDayColor(Qt::blue);
  YearCal->SetLineColor(Qt::black);
  // Stays in place until a change of the combo's index sets another year.
  YearCal->SetYear(1998);
  YearCal->SetVertDayGap(0);
  YearCal->SetHorzDayGap(8);
  YearCal->SetVertMonthGap(8);
  YearCal->SetHorzMonthGap(10);
  YearCal->SetLines(true);
  // With a single border the calendar draws flat lines in the line colour, although Ctl3D is on.
  YearCal->SetBorder(boSingle);
  YearCal->SetNumColumns(4);

  CmBxYears = new QComboBox(this);
  CmBxYears->setObjectName(QStringLiteral("CmBxYears"));
  CmBxYears->setMaxVisibleItems(14);
  BtnOK = new QPushButton(QStringLiteral("OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnOK->setDefault(true);
  auto* panel = new QHBoxLayout;
  panel->addWidget(new QLabel(QStringLiteral("Year:"), this));
  panel->addWidget(CmBxYears);
  panel->addStretch();
  panel->addWidget(BtnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(YearCal, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addLayout(panel);
  // The calendar fixes its own size from its font and gaps; this makes the window follow it and
  // keeps the user from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TYearCalForm::CmBxYearsChange() {
  YearCal->SetYear(CmBxYears->currentText().toInt());
  // The year is read back from the calendar because SetYear may shift it: an entry "97" gives 1997
  // in the title.
  setWindowTitle(QStringLiteral("Yearly Calendar for ") + QString::number(YearCal->Year()));
}

void ShowYearCalForm(QWidget* owner, const QStringList& years) {
  TYearCalForm form(owner);
  form.CmBxYears->addItems(years);
  QObject::connect(form.CmBxYears, &QComboBox::currentIndexChanged, &form, &TYearCalForm::CmBxYearsChange);
  // Opens on this year, where today is marked, rather than on the first year of the list.
  const int thisYear = form.CmBxYears->findText(QString::number(QDate::currentDate().year()));
  // findText returns -1 for a year that is not listed, and max turns that into 0, the index of the
  // first entry.
  form.CmBxYears->setCurrentIndex(std::max(thisYear, 0));
  kw::ui::ShowModal(form);
}
