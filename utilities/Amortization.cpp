/*
 * Finds one missing value of a loan from the others and lists the loan payment by payment.
 * SolveLoan writes its result into the loan it is given, and throws ELoanCalc before changing
 * anything. AmortizationTable does no solving or checking, so it needs a loan with its values
 * filled in; it carries the balance from row to row and puts total lines among the payments.
 */
#include "utilities/Amortization.h"

#include <cmath>

namespace kw::utilities {

namespace {

// The message rounds up because a fraction of a payment still takes a row in the table.
void CheckPaymentCount(double n) {
  if (n > kMaxPayments)
    throw ELoanCalc(QStringLiteral("A loan of %1 payments is too long: at most %2 payments can be listed.")
                        .arg(std::ceil(n), 0, 'f', 0)
                        .arg(kMaxPayments, 0, 'f', 0));
}

}  // namespace

void SolveLoan(TLoan& loan, TLoanUnknown unknown) {
  const double r = loan.r;
  // When the periods are the unknown, loan.n is not yet valid; that case checks its result
  // instead, before storing it.
  if (unknown != TLoanUnknown::Periods) CheckPaymentCount(loan.n);
  switch (unknown) {
    case TLoanUnknown::Principal:
      // A zero rate needs its own branch, as the general formula would divide zero by zero. With A
      // = 100, n = 12 and r = 0.01 the result is about 1125.51.
      loan.P = r == 0 ? loan.A * loan.n : loan.A / (r / (1 - std::pow(1 + r, -loan.n)));
      return;
    case TLoanUnknown::Payment:
      if (loan.n <= 0) throw ELoanCalc(QStringLiteral("The number of payments must be at least 1."));
      loan.A = r == 0 ? loan.P / loan.n : loan.P * (r / (1 - std::pow(1 + r, -loan.n)));
      return;
    case TLoanUnknown::Periods: {
      if (loan.A <= 0) throw ELoanCalc(QStringLiteral("The payment must be more than 0."));
      if (r == 0) {
        CheckPaymentCount(loan.P / loan.A);
        loan.n = loan.P / loan.A;
        return;
      }
      // Past this point the logarithm below has a positive argument. With P = 1000 and r = 0.01, a
      // payment of 10 only meets the interest.
      if (loan.P * r >= loan.A)
        throw ELoanCalc(QStringLiteral("A payment of %1 does not cover the interest of %2 a period, so the loan is "
                                       "never paid off. Enter a larger payment.")
                            .arg(loan.A, 0, 'f', 2)
                            .arg(loan.P * r, 0, 'f', 2));
      // Usually not whole: P = 1000, A = 100 and r = 0.01 give about 10.59, which the table lists
      // as 11 rows.
      const double n = -std::log(1 - loan.P / loan.A * r) / std::log(1 + r);
      CheckPaymentCount(n);
      loan.n = n;
      return;
    }
  }
}

namespace {

// Monthly, quarterly and yearly payments step whole months; semi-monthly ones half a month.
QDate NextDate(QDate date, int periodsPerYear) {
  // Alternates between two days of the month: 5 January, 19 January, 5 February.
  if (periodsPerYear == 24) return date.day() <= 14 ? date.addDays(14) : date.addDays(-14).addMonths(1);
  // The clamp keeps the divisor between 1 and 12, so the step is at least one month; 4 periods
  // step 3 months.
  return date.addMonths(12 / std::max(1, std::min(periodsPerYear, 12)));
}

struct TSums {
  double payment = 0, principal = 0, interest = 0;
  void Add(double a, double p, double i) {
    payment += a;
    principal += p;
    interest += i;
  }
  TAmortLine Line(TAmortLine::TKind kind, const QString& label) const {
    TAmortLine line;
    line.kind = kind;
    line.label = label;
    line.payment = payment;
    line.principal = principal;
    line.interest = interest;
    return line;
  }
};

}  // namespace

std::vector<TAmortLine> AmortizationTable(const TLoan& loan, QDate firstDate, int periodsPerYear) {
  std::vector<TAmortLine> lines;
  QDate date = firstDate;
  // Every month has a 28th, so adding months never shortens the day and shifts later dates.
  if (date.day() > 28) date.setDate(date.year(), date.month(), 28);
  double P = loan.P;
  TSums year, total;
  for (int k = 1; k - 1 < loan.n; ++k) {
    TAmortLine row;
    row.number = k;
    row.date = date;
    // Interest is taken on the balance still owed, so with a level payment the principal share
    // grows as the balance falls.
    row.interest = P * loan.r;
    row.payment = loan.A;
    row.principal = loan.A - row.interest;
    row.balance = P - row.principal;
    lines.push_back(row);
    year.Add(row.payment, row.principal, row.interest);
    total.Add(row.payment, row.principal, row.interest);
    P = row.balance;
    if (date.month() == 12 || k + 1 > loan.n) {
      lines.push_back(year.Line(TAmortLine::YearTotal, date.toString(QStringLiteral("yyyy"))));
      year = {};
    }
    date = NextDate(date, periodsPerYear);
  }
  // Added even when the loop never ran, so a loan without payments yields this single line of
  // zeros.
  lines.push_back(total.Line(TAmortLine::LoanTotal, QStringLiteral("Loan Totals:")));
  return lines;
}

}  // namespace kw::utilities
