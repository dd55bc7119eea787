#pragma once
// The suite on a copy of the shipped Data folder, with the sqlite3 program reading the tables back.

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "tests/shell/SuiteFixture.h"

// Types `text` over what `edit` holds, as the user does.
inline void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// The default locale is `name` for as long as this lives.
class TDefaultLocale {
 public:
  explicit TDefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~TDefaultLocale() { QLocale::setDefault(saved_); }
  TDefaultLocale(const TDefaultLocale&) = delete;
  TDefaultLocale& operator=(const TDefaultLocale&) = delete;

 private:
  QLocale saved_;
};

class PimTest : public SuiteTest {
 protected:
  // The rows sqlite3 prints for `sql` on the program folder's database file.
  QByteArray Sql(const QString& sql) {
    const auto result = kw::test::RunProgram("sqlite3", {app_ + "Data/kwoffice.db", sql});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result.out;
  }
};
