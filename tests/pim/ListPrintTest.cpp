/*
 * Prints the contact, calendar and webmark lists to a PDF and checks the file as a reader would
 * see it: page count and size, order of the rows, headings, places of words and even ink. The
 * fixture names the PDF in KW_PRINT_TO_PDF before it starts the application; a test then inserts
 * its rows, builds the print form, and presses its button or calls the print function. The prints
 * of one test share one file, so it is removed before a further print. Progress and cancelling are
 * tested through calls queued to run while the print handles events.
 */
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QRegularExpression>

#include "pim/CalPrtForm.h"
#include "platform/core/LongAction.h"
#include "platform/ui/InputHold.h"
#include "pim/CalendarTab.h"
#include "pim/ListReports.h"
#include "pim/ContactsTab.h"
#include "pim/WebmarksTab.h"
#include "pim/ContPrtForm.h"
#include "pim/WmPrtForm.h"
#include "shell/MultiLang.h"
#include "tests/pim/PimFixture.h"
#include "words/kwRich.h"

namespace {

// The printed lists go to a PDF file that pdfinfo and pdftotext read back.
class ListPrintTest : public PimTest {
 protected:
  // PimTest::SetUp() comes first because the path is built from dir_, and the variable is set
  // before Start() so the application runs with it from the beginning.
  void SetUp() override {
    PimTest::SetUp();
    pdf_ = dir_.path() + "/list.pdf";
    qputenv("KW_PRINT_TO_PDF", pdf_.toUtf8());
    Start();
  }
  void TearDown() override {
    PimTest::TearDown();
    qunsetenv("KW_PRINT_TO_PDF");
  }
  // Makes the rows 1 to 250 as n(i). `select` must be a statement that still lacks its FROM
  // clause, since that is added here; an INSERT ... SELECT fits, because SQLite allows WITH in
  // front of INSERT.
  static QString Rows(const QString& select) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) " + select + " FROM n;";
  }
  QString Info(const char* key) {
    const auto info = kw::test::RunProgram("pdfinfo", {pdf_});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    // pdfinfo writes one "Key:   value" line per property; the multiline option lets ^ and $ match
    // at each line. A key that is absent gives an empty string, which toInt() turns into 0.
    const auto match = QRegularExpression(QString("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(info.out));
    return match.captured(1).trimmed();
  }
  // The pages' text, one entry per page.
  QStringList Pages() { return kw::test::PdfPageTexts(pdf_); }
  // Every match of `pattern` through the whole text, in order.
  QStringList All(const QString& pattern) {
    QStringList found;
    // The form feed between pages is white space, so a match of digits or of \S+ cannot run from
    // one page into the next.
    for (const auto& m : QRegularExpression(pattern).globalMatch(Pages().join(u'\f'))) found << m.captured(0);
    return found;
  }
  // Both ends are included. Comparing a whole found list with this one catches a row that is
  // missing, doubled or out of order.
  static QStringList Numbered(const char* format, int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i) list << QString::asprintf(format, i);
    return list;
  }
  QString pdf_;
};

// `size` is what pdfinfo prints, in points of 1/72 inch: 612 x 792 is 8.5 by 11 inches and 396 x
// 612 is 5.5 by 8.5.
struct PaperCase {
  const char* name;
  bool half;
  const char* size;
  int contactPages, calendarPages;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// PaperCase; without it a failed case is shown as raw bytes.
void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.name; }

// TestWithParam would bring in a second testing::Test base beside the one in PimTest, so only the
// parameter interface is added.
class ListPaperTest : public ListPrintTest, public testing::WithParamInterface<PaperCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, ListPaperTest,
                         testing::Values(PaperCase{"Letter", false, "612 x 792 pts", 32, 4},
                                         PaperCase{"HalfLetter", true, "396 x 612 pts", 36, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ListPaperTest, ContactListPrintsEveryContactInOrderWithPageHeaders) {
  // Last names run against the record numbers: record 1 is Last250 and record 250 is Last001. A
  // list in record order would therefore fail, and the first page must show 555-0250, the phone
  // number of Last001.
  Sql(Rows("INSERT INTO contacts (RecordNumber, LastName, FirstName, CompanyName, PhoneNumber, Category) "
           "SELECT i, printf('Last%03d', 251 - i), 'Ann', printf('Firm%03d', i), printf('555-%04d', i), 'c'"));
  TContPrtForm form;
  (GetParam().half ? form.Rb3 : form.Rb1)->setChecked(true);
  form.BtnPreview->click();
  EXPECT_EQ(Info("Pages").toInt(), GetParam().contactPages);
  EXPECT_TRUE(Info("Page size").startsWith(GetParam().size)) << Info("Page size").toStdString();
  EXPECT_EQ(All("Ann Last\\d+"), Numbered("Ann Last%03d", 1, 250));  // sorted by last name
  const QStringList pages = Pages();
  ASSERT_EQ(pages.size(), GetParam().contactPages);
  for (int p = 0; p < pages.size(); ++p) {
    EXPECT_TRUE(pages[p].contains("Contact Book List")) << p;
    // The word boundary keeps "Page 12" from passing for page 1.
    EXPECT_TRUE(pages[p].contains(QRegularExpression(QString("Page\\s*%1\\b").arg(p + 1)))) << p;
  }
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Phone:?\\s+555-0250")));
}

// Last names of several languages print in the order of their base letters.
TEST_F(ListPrintTest, ContactListPutsAccentedNamesUnderTheirLetter) {
  Sql(QString::fromUtf8("INSERT INTO contacts (RecordNumber, LastName, FirstName) VALUES (1, 'Zorn', 'Ann'),"
                        " (2, 'Baker', 'Ann'), (3, 'Ärger', 'Ann'), (4, 'Čapek', 'Ann'), (5, 'Öztürk', 'Ann'),"
                        " (6, 'Ostrowski', 'Ann');"));
  TContPrtForm form;
  form.BtnPreview->click();
  EXPECT_EQ(All("Ann \\S+"), QString::fromUtf8("Ann Ärger,Ann Baker,Ann Čapek,Ann Ostrowski,Ann Öztürk,Ann Zorn").split(','));
}

TEST_P(ListPaperTest, CalendarListPrintsTasksThenAppointmentsOfTheRange) {
  // Meeting number i falls on day i of 2026. The range from 10 January to 30 June is therefore
  // numbers 10 to 181, since 31 + 28 + 31 + 30 + 31 + 30 = 181.
  Sql(Rows("INSERT INTO calappts (CalDate, CalTime, Appt) SELECT date('2026-01-01', printf('+%d days', i - 1)), "
           "'14:30:00', printf('Meeting%03d', i)"));
  Sql("INSERT INTO caltasks (Task) VALUES ('Buy stamps'), ('Call the bank');");
  TCalPrtForm form;
  (GetParam().half ? form.Rb3 : form.Rb1)->setChecked(true);
  form.BegDate->setDate(QDate(2026, 1, 10));
  form.EndDate->setDate(QDate(2026, 6, 30));  // both ends are printed
  form.BtnPrint->click();
  EXPECT_EQ(Info("Pages").toInt(), GetParam().calendarPages);
  EXPECT_TRUE(Info("Page size").startsWith(GetParam().size));
  EXPECT_EQ(All("Meeting\\d+"), Numbered("Meeting%03d", 10, 181));
  const QString text = Pages().join(u'\f');
  EXPECT_LT(text.indexOf("Tasks\n"), text.indexOf("Buy stamps"));
  EXPECT_LT(text.indexOf("Call the bank"), text.indexOf(QRegularExpression("\\n\\s*Appointments")));
  EXPECT_TRUE(text.contains(QRegularExpression("02:30 PM\\s+Meeting010"))) << text.left(600).toStdString();
}

// A date prints whole inside its column: on the page (not cut at the margin), with its first
// figure inked, and ending before the next column.
TEST_P(ListPaperTest, DatesPrintWholeInsideTheirColumns) {
  TDefaultLocale german("de_DE");  // dates print in the locale's short form
  Sql("INSERT INTO contacts (RecordNumber, LastName, FirstName, Category) VALUES (1, 'Smith', 'Ann', 'c');"
      "INSERT INTO cbnotes (RecordNumber, NoteDate, Notes) VALUES (1, '2026-12-14', 'Called');"
      "INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2026-12-14', '12:30:00', 'Dentist');");
  // The margin in points: 0.3 inch is 21.6 on half letter and 0.8 inch is 57.6 on letter, the same
  // unit as the word boxes compared with it.
  const double leftMargin = GetParam().half ? 0.3 * 72 : 0.8 * 72;
  const auto check = [&](const QString& next) {
    constexpr int dpi = 144;
    const QList<kw::test::PdfWord> words = kw::test::PdfWords(pdf_).value(0);
    const QImage page = kw::test::RenderPdfPage(pdf_, 1, dpi);
    const auto find = [&](const QString& text) {
      const auto found = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
      return found == words.end() ? nullptr : &*found;
    };
    const kw::test::PdfWord* date = find("14.12.26");
    const kw::test::PdfWord* after = find(next);
    ASSERT_TRUE(date && after) << next.toStdString();
    EXPECT_GE(date->xMin, leftMargin - 0.5);
    EXPECT_LT(date->xMax, after->xMin);
    // The date has eight characters, so a tenth of its width lies within the first figure. The
    // text layer of a PDF reports a word even where nothing is painted, hence the look at the
    // rendered pixels.
    const double figure = (date->xMax - date->xMin) / 10;
    EXPECT_GT(kw::test::InkIn(page, dpi, date->xMin, date->yMin, date->xMin + figure, date->yMax), 0);
  };
  {
    TContPrtForm form;
    (GetParam().half ? form.Rb3 : form.Rb1)->setChecked(true);
    form.BtnPreview->click();
  }
  check("Called");
  QFile::remove(pdf_);
  TCalPrtForm form;
  (GetParam().half ? form.Rb3 : form.Rb1)->setChecked(true);
  form.BegDate->setDate(QDate(2026, 12, 1));
  form.EndDate->setDate(QDate(2026, 12, 31));
  form.BtnPrint->click();
  check("12:30");
}

// A language list on a report form: the texts it gathers from the report are those printed, and the
// texts it puts in are printed in their place.
TEST_F(ListPrintTest, TranslatedReportTextsAreThoseThatPrint) {
  TDefaultLocale german("de_DE");
  Sql("INSERT INTO contacts (RecordNumber, LastName, FirstName, PhoneNumber, Category) VALUES (1, 'Smith', 'Ann', "
      "'555-0001', 'c');"
      "INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2026-12-14', '14:30:00', 'Dentist');"
      "INSERT INTO caltasks (Task) VALUES ('Buy stamps');");
  // Language 0 as gathered, language 1 Dutch where given.
  const auto translate = [](TMultiLang& multi, const QHash<QString, QString>& dutch) {
    // SetWords() takes flat triples: the key, the text of language 0 and the text of language 1. A
    // key without a Dutch text repeats the gathered one, so it prints as before.
    QStringList words;
    for (const auto& row : multi.CollectForm()) words << row.key << row.text << dutch.value(row.key, row.text);
    multi.SetWords(words);
    multi.SetActiveLanguage(1);
  };
  const auto has = [](const QList<TBaseMultiLang::TTextRow>& rows, const QString& key, const QString& text) {
    return rows.contains(TBaseMultiLang::TTextRow{key, text});
  };
  {
    TContPrtForm dialog;
    // The list form prints from the dialog's own tables, so the dialog is declared first and
    // outlives it.
    TCbQrListForm list(TListPaper::HalfLetter, dialog.TblContacts, dialog.TblNotes);
    TMultiLang multi(&list);
    const auto rows = multi.CollectForm();
    // Two keys hold the same text but are separate: CbQrList3 becomes the title of the PDF,
    // QRLabelTitle the heading on the page.
    EXPECT_TRUE(has(rows, "CbQrList3", "Contact Book List"));
    EXPECT_TRUE(has(rows, "QRLabelTitle", "Contact Book List"));
    EXPECT_TRUE(has(rows, "QRLabelPhone", "Phone"));
    EXPECT_TRUE(has(rows, "QRSysDataPage", "Page  "));
    EXPECT_TRUE(has(rows, "QRDBTextNoteDate", ""));
    translate(multi, {{"CbQrList3", "Adresboekje"}, {"QRLabelTitle", "Adresboek"}, {"QRLabelPhone", "Telefoon"},
                      {"QRSysDataPage", "Blz "}});
    list.Print();
  }
  QString text = Pages().join(u'\f');
  EXPECT_TRUE(text.contains(QRegularExpression("Adresboek\\s+Blz 1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Telefoon\\s+555-0001")));
  EXPECT_FALSE(text.contains("Contact Book List") || text.contains("Phone"));
  EXPECT_EQ(Info("Title"), "Adresboekje");
  ASSERT_TRUE(QFile::remove(pdf_));
  {
    TCalPrtForm dialog;
    dialog.BegDate->setDate(QDate(2026, 12, 1));
    dialog.EndDate->setDate(QDate(2026, 12, 31));
    dialog.TblAppts.SetFiltered(false);  // the filter reads the dates anew
    dialog.TblAppts.SetFiltered(true);
    TClQrListForm list(TListPaper::Letter, dialog.TblTasks, dialog.TblAppts);
    TMultiLang multi(&list);
    // The time format is itself one of the gathered texts: replacing it with hh:nn turns 02:30 PM
    // into 14:30 on paper.
    EXPECT_TRUE(has(multi.CollectForm(), "QRDBTextCalTime", "hh:mm AM/PM"));
    translate(multi, {{"QRLabelTasks", "Taken"}, {"QRDBTextCalTime", "hh:nn"}, {"QRLabelAppts", "Afspraken"}});
    list.Print();
  }
  text = Pages().join(u'\f');
  EXPECT_TRUE(text.contains(QRegularExpression("Taken\\s+Buy stamps\\s+Afspraken\\s+14\\.12\\.26\\s+14:30\\s+Dentist")))
      << text.toStdString();
}

TEST_F(ListPrintTest, PrintDialogsShowTheirCaptionsWhole) {
  TCalPrtForm calendar;
  TContPrtForm contacts;
  kw::words::TkwRichEdit staging;
  TWmPrtForm webmarks(staging);
  for (QDialog* dialog : std::initializer_list<QDialog*>{&calendar, &contacts, &webmarks}) {
    dialog->show();
    EXPECT_GE(dialog->width(), kw::ui::CaptionWidth(*dialog, dialog->windowTitle())) << dialog->windowTitle().toStdString();
  }
}

TEST_F(ListPrintTest, CategoriesAreListedWithoutRegardToCase) {
  Sql("INSERT INTO contacts (RecordNumber, LastName, Category) VALUES (1, 'A', 'news'), (2, 'B', 'Work'), "
      "(3, 'C', 'art'), (4, 'D', 'Zoo'), (5, 'E', 'work');");
  TContPrtForm form;
  QStringList shown;
  for (int i = 0; i < form.LbCbCats->count(); ++i) shown << form.LbCbCats->item(i)->text();
  // 'Work' and 'work' share one entry, and without regard to case art comes before Zoo; by bytes
  // the capitals would be listed first.
  EXPECT_EQ(shown, (QStringList{"  art", "  news", "  Work", "  Zoo"}));
}

TEST_F(ListPrintTest, ContactListOfTheEmptyCategoryWithoutNotes) {
  Sql("INSERT INTO contacts (RecordNumber, LastName, Category) VALUES (1, 'Alpha', 'Work'), (2, 'Beta', ''), "
      "(3, 'Gamma', NULL), (4, 'Delta', 'work');"
      "INSERT INTO cbnotes (RecordNumber, NoteDate, Notes) VALUES (2, '2026-03-04', 'met at the fair');");
  {
    TContPrtForm form;
    // The empty category and NULL are one entry, two blanks with no name; Beta and Gamma are both
    // found under it below.
    ASSERT_EQ(form.LbCbCats->count(), 2);  // "  " and one of "  Work"/"  work"
    // setChecked() sends no clicked() signal, so the box is clicked as a user would; unticking it
    // opens the category list.
    form.CkBxAllCats->click();
    EXPECT_TRUE(form.LbCbCats->isEnabled());
    form.BtnPreview->click();  // nothing checked
    EXPECT_EQ(script_->Messages(), QStringList{"Must Check at least one Category\r\nor Check \"All Categories\""});
    EXPECT_FALSE(QFile::exists(pdf_));
    form.LbCbCats->findItems("  ", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    form.BtnPreview->click();
  }
  QString text = Pages().join(u'\f');
  EXPECT_TRUE(text.contains("Beta") && text.contains("Gamma") && text.contains("met at the fair"));
  EXPECT_FALSE(text.contains("Alpha") || text.contains("Delta"));
  QFile::remove(pdf_);
  {
    TContPrtForm form;
    form.CkBxIncludeNotes->setChecked(false);
    form.BtnPreview->click();
  }
  text = Pages().join(u'\f');
  EXPECT_TRUE(text.contains("Alpha") && text.contains("Delta") && text.contains("Beta"));
  EXPECT_FALSE(text.contains("met at the fair"));
}

// The calendar list shows the printing progress window while it makes each page; Cancel there
// stops the print and leaves no file behind.
TEST_F(ListPrintTest, CalendarListShowsItsProgressAndCancelStops) {
  Sql(Rows("INSERT INTO calappts (CalDate, CalTime, Appt) SELECT date('2026-01-01', printf('+%d days', i - 1)), "
           "'14:30:00', printf('Meeting%03d', i)"));
  TCalPrtForm form;
  form.BegDate->setDate(QDate(2026, 1, 1));
  form.EndDate->setDate(QDate(2026, 12, 31));
  form.TblAppts.SetFiltered(false);  // the filter reads the dates anew, as the print button has it
  form.TblAppts.SetFiltered(true);
  QObject watch;
  QStringList seen;
  // Pages count from 1, so 0 matches no window text and the first print runs through.
  int cancelAt = 0;
  // Looks at the window whenever the print lets events through.
  std::function<void()> look = [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "QRProgressForm" || !window->isVisible()) continue;
      EXPECT_EQ(window->windowTitle(), "Calendar Tasks & Appointments");
      const QString text = window->findChild<QLabel*>("Info")->text();
      if (seen.isEmpty() || seen.last() != text) seen << text;
      if (text == QString("Printing page %1").arg(cancelAt))
        QTest::mouseClick(window->findChild<QPushButton*>("CancelBut"), Qt::LeftButton);
    }
    // Queues itself again, so it keeps looking as long as the print handles events. The call is
    // tied to `watch` and is dropped if that object is destroyed.
    QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  PrintCalendarList(TListPaper::Letter, form.TblTasks, form.TblAppts);
  const int pages = Info("Pages").toInt();
  EXPECT_GT(pages, 2);
  EXPECT_EQ(seen, Numbered("Printing page %d", 1, pages));
  const auto shown = [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "QRProgressForm" && window->isVisible()) return true;
    return false;
  };
  EXPECT_FALSE(shown()) << "the window goes with the print";

  ASSERT_TRUE(QFile::remove(pdf_));
  seen.clear();
  cancelAt = 2;
  // Called directly and not through the button, so that EAbort from the cancelled print reaches
  // the test.
  EXPECT_THROW(PrintCalendarList(TListPaper::Letter, form.TblTasks, form.TblAppts), kw::EAbort);
  EXPECT_EQ(seen, (QStringList{"Printing page 1", "Printing page 2"}));
  EXPECT_FALSE(QFile::exists(pdf_)) << "a cancelled print leaves no file";
  EXPECT_FALSE(shown());
}

// While the pages are made the print dialog takes no input (its dates choose the rows being
// printed) and nothing timed starts; closing the dialog stops the print, and it closes after.
TEST_F(ListPrintTest, CalendarListPrintHoldsTheDialogAndACloseCancels) {
  Sql(Rows("INSERT INTO calappts (CalDate, CalTime, Appt) SELECT date('2026-01-01', printf('+%d days', i - 1)), "
           "'14:30:00', printf('Meeting%03d', i)"));
  TCalPrtForm form;
  form.BegDate->setDate(QDate(2026, 1, 1));
  form.EndDate->setDate(QDate(2026, 12, 31));
  form.CkBxIncludeTasks->setChecked(false);
  form.show();
  QObject watch;
  bool closeIt = false;
  // Stays empty if the progress window was never seen, which the ASSERT below tells apart from a
  // window without the hold.
  std::optional<bool> held;
  std::function<void()> look = [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "QRProgressForm" || !window->isVisible()) continue;
      held = kw::ui::TInputHold::Holds(form.EndDate) && kw::core::LongActionRunning();
      form.EndDate->setFocus();
      // Three presses of Down would set an earlier end date and the click would start a second
      // print, if the dialog still took input. The unchanged date and each meeting appearing once
      // show that neither got through.
      for (int i = 0; i < 3; ++i) QTest::keyClick(form.EndDate, Qt::Key_Down);
      QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
      if (closeIt) form.close();
      // Does not queue itself again, so the input is tried once per print and the close asked for
      // once.
      return;
    }
    QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  form.BtnPrint->click();
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(*held);
  EXPECT_EQ(form.EndDate->date(), QDate(2026, 12, 31));
  EXPECT_EQ(All("Meeting\\d{3}"), Numbered("Meeting%03d", 1, 250)) << "every row of the range, once";

  ASSERT_TRUE(QFile::remove(pdf_));
  form.show();
  held.reset();
  closeIt = true;
  QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  EXPECT_THROW(PrintCalendarList(TListPaper::Letter, form.TblTasks, form.TblAppts), kw::EAbort);
  // Lets the close that was asked for during the print take effect before the visibility is
  // checked.
  QApplication::processEvents();
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(QFile::exists(pdf_)) << "a cancelled print leaves no file";
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(kw::ui::TInputHold::Holds(form.EndDate));
}

TEST_F(ListPrintTest, CalendarEndDateFollowsTheStartAndTasksCanBeLeftOut) {
  Sql("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2031-05-01', '09:00:00', 'Late one');"
      "INSERT INTO caltasks (Task) VALUES ('Buy stamps');");
  TCalPrtForm form;
  form.BegDate->setDate(QDate(2031, 5, 1));
  EXPECT_EQ(form.EndDate->date(), QDate(2031, 5, 1));  // past 1999 and never before the start
  // An end before the start is not accepted: it is moved to the start, so the range holds at least
  // one day and, with both ends printed, shows the one appointment.
  form.EndDate->setDate(QDate(2031, 4, 1));
  EXPECT_EQ(form.EndDate->date(), QDate(2031, 5, 1));
  form.CkBxIncludeTasks->setChecked(false);
  form.BtnPrint->click();
  const QString text = Pages().join(u'\f');
  EXPECT_TRUE(text.contains("Late one"));
  EXPECT_FALSE(text.contains("Buy stamps") || text.contains("Tasks\n"));
}

TEST_F(ListPrintTest, WebmarkListOfAllOrOfCheckedCategories) {
  // Every fifth webmark is in the category it's, with the quote doubled for SQL. The quote tests
  // that the category name gets into the selection whole.
  Sql(Rows("INSERT INTO webmarks (Name, URL, Category, Notes) SELECT printf('Site%03d', i), "
           "printf('www.s%d.org', i), CASE WHEN i % 5 = 0 THEN 'it''s' ELSE 'news' END, 'n'"));
  auto& staging = *MnForm->RichEditLoad;
  {
    TWmPrtForm form(staging);
    form.BtnPreview->click();
  }
  EXPECT_GT(Info("Pages").toInt(), 5);
  EXPECT_EQ(All("Site\\d+"), Numbered("Site%03d", 1, 250));
  EXPECT_TRUE(Pages().first().contains(QRegularExpression("Ve Ruvevu\\s+Webmarks List")));
  // The staging editor belongs to the main form and outlives the print dialog, so its left margin
  // and font are checked after the dialog is gone.
  EXPECT_EQ(staging.Margins().Left(), 0);
  EXPECT_EQ(staging.Font().family(), "Times New Roman");
  QFile::remove(pdf_);
  {
    TWmPrtForm form(staging);
    form.CkBxAllCats->click();
    form.LbCats->findItems("  it's", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    form.BtnPreview->click();
  }
  QStringList fifths;
  for (int i = 5; i <= 250; i += 5) fifths << QString::asprintf("Site%03d", i);
  EXPECT_EQ(All("Site\\d+"), fifths);
}

}  // namespace

namespace {

TEST_F(ListPrintTest, PrintButtonsOfTheTabsOpenTheirDialogs) {
  QStringList opened;
  QDate start;
  const auto record = [&](QDialog& dialog) {
    opened << dialog.windowTitle();
    // The cast gives null for the other two dialogs, so `start` comes from the calendar dialog
    // alone. The Rejected result leaves each dialog without a print.
    if (auto* form = qobject_cast<TCalPrtForm*>(&dialog)) start = form->BegDate->date();
    return int(QDialog::Rejected);
  };
  for (int i = 0; i < 3; ++i) script_->OnModal(record);
  MnForm->Contacts->CbBtnPrint->click();
  MnForm->Calendar->ClCalendar->setSelectedDate(QDate(2027, 3, 9));
  MnForm->Calendar->ClBtnPrint->click();
  MnForm->Webmarks->WmBtnPrint->click();
  EXPECT_EQ(opened, (QStringList{"  Print Contact Book", "  Print Calendar", "  Print Webmarks"}));
  EXPECT_EQ(start, QDate(2027, 3, 9));
  EXPECT_FALSE(QFile::exists(pdf_));
}

}  // namespace
