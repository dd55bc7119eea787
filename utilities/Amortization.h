#pragma once
// An annuity loan: solving for the principal, the number of payments or the payment, and its
// amortization table with year subtotals and loan totals.

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/Exception.h"

namespace kw::utilities {

class ELoanCalc : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

enum class TLoanUnknown { Principal, Periods, Payment };

// P the principal, r the rate per period (0.06 / 12 for 6 % a year, monthly), n the number of
// payments, A the payment per period. The unknown is computed from the other three.
struct TLoan {
  double P = 0;
  double r = 0;
  double n = 0;
  double A = 0;
};

// The most payments a loan may have: its table lists one row per payment.
inline constexpr double kMaxPayments = 10000;

// Computes `unknown`. A zero rate is plain division. Throws ELoanCalc, leaving `loan` as it was, when
// no loan fits (a payment that does not cover the first period's interest has no number of payments)
// or when the loan has more than kMaxPayments payments.
void SolveLoan(TLoan& loan, TLoanUnknown unknown);

// One line of the table: a payment, or the sums of a year ("yyyy") or of the loan.
struct TAmortLine {
  enum TKind { Payment, YearTotal, LoanTotal } kind = Payment;
  int number = 0;        // payments only
  QDate date;            // payments only
  QString label;         // totals only
  double payment = 0, principal = 0, interest = 0, balance = 0;
};

// The table of `loan` from `firstDate` (a day after the 28th becomes the 28th), with
// `periodsPerYear` 12, 24, 4 or 1: one row per payment while the row number less one is below n,
// a year total after each December payment and after the last row, and the loan totals.
std::vector<TAmortLine> AmortizationTable(const TLoan& loan, QDate firstDate, int periodsPerYear);

}  // namespace kw::utilities
