// The loan solver and its table, beside a reference computed by python3.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "tests/support/TestSupport.h"
#include "utilities/Amortization.h"

namespace kw::utilities {
namespace {

// Payment of an annuity and its table, one line per payment: "k payment principal interest balance".
const char* const PythonTable = R"(
import sys
P, rate, n, per = float(sys.argv[1]), float(sys.argv[2]) / 100, int(sys.argv[3]), int(sys.argv[4])
r = rate / per
A = P * r / (1 - (1 + r) ** -n)
print('%.2f' % A)
for k in range(1, n + 1):
    i = P * r
    p = A - i
    P -= p
    print('%d %.2f %.2f %.2f %.2f' % (k, A, p, i, P))
)";

TEST(Amortization, PaymentAndTableMatchPython) {
  TLoan loan{10000, 0.06 / 12, 12, 0};
  SolveLoan(loan, TLoanUnknown::Payment);
  const auto peer = kw::test::RunProgram("/usr/bin/python3", {"-c", PythonTable, "10000", "6", "12", "12"});
  ASSERT_EQ(peer.exitCode, 0) << peer.err.toStdString();
  // python prints a balance a hair below zero as -0.00
  const QStringList lines = QString::fromUtf8(peer.out).trimmed().replace(QStringLiteral(" -0.00"), QStringLiteral(" 0.00")).split('\n');
  EXPECT_EQ(lines[0], "860.66");
  EXPECT_EQ(QString::number(loan.A, 'f', 2), "860.66");

  const std::vector<TAmortLine> table = AmortizationTable(loan, QDate(2026, 1, 31), 12);
  QStringList rows;
  for (const TAmortLine& line : table)
    if (line.kind == TAmortLine::Payment)
      rows << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(line.number)
                  .arg(line.payment, 0, 'f', 2)
                  .arg(line.principal, 0, 'f', 2)
                  .arg(line.interest, 0, 'f', 2)
                  .arg(std::abs(line.balance) < 0.005 ? 0.0 : line.balance, 0, 'f', 2);
  EXPECT_EQ(rows, lines.mid(1));
  // Dates on the 28th from a first payment on the 31st; a year total after December and the last.
  EXPECT_EQ(table[0].date, QDate(2026, 1, 28));
  EXPECT_EQ(table[11].date, QDate(2026, 12, 28));
  ASSERT_EQ(table.size(), 14u);
  EXPECT_EQ(table[12].kind, TAmortLine::YearTotal);
  EXPECT_EQ(table[12].label, "2026");
  EXPECT_EQ(table[13].kind, TAmortLine::LoanTotal);
  EXPECT_NEAR(table[13].principal, 10000, 1e-6);
}

TEST(Amortization, PeriodsFromAPaymentGiveAFractionalCountAndAnExtraRow) {
  TLoan loan{10000, 0.06 / 12, 0, 500};
  SolveLoan(loan, TLoanUnknown::Periods);
  EXPECT_NEAR(loan.n, 21.12, 0.01);
  const std::vector<TAmortLine> table = AmortizationTable(loan, QDate(2026, 11, 5), 12);
  int rows = 0;
  double lastBalance = 0;
  for (const TAmortLine& line : table)
    if (line.kind == TAmortLine::Payment) {
      ++rows;
      lastBalance = line.balance;
    }
  EXPECT_EQ(rows, 22);
  EXPECT_LT(lastBalance, 0);
}

TEST(Amortization, PaymentBelowTheInterestIsRefusedWithAReason) {
  TLoan loan{10000, 0.06 / 12, 0, 50};
  try {
    SolveLoan(loan, TLoanUnknown::Periods);
    ADD_FAILURE() << "no error";
  } catch (const ELoanCalc& e) {
    EXPECT_THAT(std::string(e.what()), testing::HasSubstr("does not cover the interest of 50.00"));
  }
  EXPECT_EQ(loan.n, 0);
}

// Each row is a table line; a loan of more payments than can be listed is refused before any table.
TEST(Amortization, LoansOfTooManyPaymentsAreRefusedAndLeftAsTheyWere) {
  struct TCase {
    TLoan loan;
    TLoanUnknown unknown;
    const char* count;
  };
  const TCase cases[] = {
      {{1e15, 0.99 / 12, 99999999, 0}, TLoanUnknown::Payment, "99999999"},     // entered
      {{0, 0.06 / 12, 20000, 100}, TLoanUnknown::Principal, "20000"},          // entered
      {{1e6, 0.001 / 12, 0, 83.34}, TLoanUnknown::Periods, "113208"},          // barely above the interest
      {{1e9, 0, 0, 1}, TLoanUnknown::Periods, "1000000000"},                   // no interest
  };
  for (const TCase& c : cases) {
    TLoan loan = c.loan;
    try {
      SolveLoan(loan, c.unknown);
      ADD_FAILURE() << "no error for " << c.count;
    } catch (const ELoanCalc& e) {
      EXPECT_THAT(std::string(e.what()), testing::HasSubstr(c.count));
      EXPECT_THAT(std::string(e.what()), testing::HasSubstr("at most 10000 payments"));
    }
    EXPECT_EQ(loan.P, c.loan.P);
    EXPECT_EQ(loan.n, c.loan.n);
    EXPECT_EQ(loan.A, c.loan.A);
  }
  TLoan longest{10000, 0.06 / 12, kMaxPayments, 0};
  SolveLoan(longest, TLoanUnknown::Payment);
  const std::vector<TAmortLine> table = AmortizationTable(longest, QDate(2024, 1, 1), 12);
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const TAmortLine& line) { return line.kind == TAmortLine::Payment; }),
            10000);
}

TEST(Amortization, ZeroRateIsPlainDivision) {
  TLoan loan{1200, 0, 12, 0};
  SolveLoan(loan, TLoanUnknown::Payment);
  EXPECT_EQ(loan.A, 100);
  loan.n = 0;
  SolveLoan(loan, TLoanUnknown::Periods);
  EXPECT_EQ(loan.n, 12);
  loan.P = 0;
  SolveLoan(loan, TLoanUnknown::Principal);
  EXPECT_EQ(loan.P, 1200);
}

}  // namespace
}  // namespace kw::utilities
