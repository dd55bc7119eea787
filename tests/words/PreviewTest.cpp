// The preview printer and its page setup: pagination with header, footer and page number, printing
// the pages read back with poppler, the stored page-setup defaults, and the preview window.
#include "words/PrevPrinter.h"

#include "controls/PasswordInputQuery.h"
#include "platform/print/Printer.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"
#include "words/FormSettings.h"
#include "words/PageSetupDlg.h"
#include "words/PrevForm.h"
#include "words/kwRich.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

namespace kw::words {
namespace {

using Word = test::PdfWord;

// Gives each test a folder of its own, where the printer writes its PDFs and the registry its JSON
// file. Tests run the real pagination and printing and then read the resulting files, so nothing
// depends on the user's printer or stored settings.
class Preview : public testing::Test {
 protected:
  // Inherited by the fixtures below, so it runs once for each suite built on this one, before that
  // suite's tests.
  static void SetUpTestSuite() {
    ASSERT_TRUE(test::HaveProgram(QStringLiteral("pdftotext")) && test::HaveProgram(QStringLiteral("pdfinfo")))
        << "poppler-utils is needed";
  }
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    QDir().mkpath(FDir.filePath("pdf"));
    // Both variables have to be set before a test prints or opens a key, as they are what leads
    // the output into FDir.
    qputenv("KW_PRINT_TO_PDF", FDir.filePath("pdf").toUtf8());
    qputenv("KW_REGISTRY_ROOT", FDir.filePath("registry").toUtf8());
    // The title is a part of the registry path: the settings lie under \Software\Ze Ruzava
    // 1.5\PageSetupForm. Change it here and the paths spelled out in the tests below must change
    // too.
    kw::ui::SetApplicationTitle(QStringLiteral("Ze Ruzava 1.5"));
    // The program's printer keeps the file an earlier test's print dialog chose.
    kw::print::Printer()->SetPdfFileName(QString());
  }
  void TearDown() override {
    qunsetenv("KW_PRINT_TO_PDF");
    qunsetenv("KW_REGISTRY_ROOT");
  }

  // Numbered lines that fill three pages between one-inch editor margins.
  static void FillThreePages(TkwRichEdit& edit) {
    QStringList lines;
    // For 110 lines to take three pages, a full page must hold between 37 and 54 of them: 36 would
    // need a fourth page and 55 would fit on two. A change of font size, line count or margins has
    // to stay within that.
    for (int i = 1; i <= 110; ++i) lines << QStringLiteral("Body line %1").arg(i);
    edit.SetFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    edit.SetText(lines.join(u'\n'));
  }

  static int Pages(const QString& pdf) {
    const auto info = test::RunProgram(QStringLiteral("pdfinfo"), {pdf});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.out));
    // A missing or unreadable PDF gives -1, which no expected page count equals, so the failure
    // can't pass for an empty document.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }

  // The words of each page.
  static QList<QList<Word>> Words(const QString& pdf) { return test::PdfWords(pdf); }

  // The word `text` that lies lowest on the page (header and footer lie outside the body).
  static const Word* Find(const QList<Word>& words, const QString& text, bool lowest = false) {
    // Without `lowest` the first word in reading order wins. Heights count from the top of the
    // sheet, so the lowest word has the largest yMin. The result points into `words` and is null
    // when the text isn't there, so callers check it and keep the list alive.
    const Word* found = nullptr;
    for (const Word& w : words)
      if (w.text == text && (!found || (lowest && w.yMin > found->yMin))) found = &w;
    return found;
  }

  QString PdfFolder() const { return FDir.filePath("pdf"); }
  // The fixture object is new for each test and the folder is deleted with it, so a test begins
  // with no PDFs and no stored settings.
  QTemporaryDir FDir;
};

TEST_F(Preview, EmptyEditorGivesOnePageWithHeaderAndFooterOnly) {
  TPreviewPrinter printer;
  printer.TextOptions().Header = QStringLiteral("Head");
  printer.TextOptions().Footer = QStringLiteral("Foot");
  QStringList status;
  // Collects the progress texts in order; the page count and the kind of status are ignored.
  printer.OnStatus = [&](const QString& message, int, TStatusType) { status << message; };
  TkwRichEdit edit;
  printer.PaginateRichEdit(edit);
  EXPECT_EQ(printer.PageCount(), 1);
  EXPECT_EQ(status, (QStringList{"Paginating page 1", "Pagination Complete"}));
  // The title becomes the name of the PDF, which is how the file is found again below.
  printer.SetTitle(QStringLiteral("empty"));
  printer.PrintPages(0, 0);
  const auto words = Words(QDir(PdfFolder()).filePath("empty.pdf"));
  ASSERT_EQ(words.size(), 1);
  QStringList texts;
  for (const Word& w : words[0]) texts << w.text;
  // No page number option was touched, so "Page 1" shows what the printer puts at the foot by
  // default. An exact list of words also proves that no stray body text was printed.
  EXPECT_EQ(texts, (QStringList{"Head", "Foot", "Page", "1"}));
}

// The same page setup in inches and in centimetres lands in the same places.
struct PreviewUnitCase {
  const char* name;
  TUnits units;
  // Lengths in `units`, so both cases must describe the same sheet: 1.27 cm is 0.5 inch, 1.905 cm
  // is 0.75 inch and 2.54 cm is 1 inch.
  double headerMargin, footerMargin, marginLeft, marginRight, marginTop;
};

// googletest finds this by the argument's type and names the case in a failure instead of dumping
// its bytes.
void PrintTo(const PreviewUnitCase& c, std::ostream* os) { *os << c.name; }

// Preview is already a testing::Test, so the parameter comes in through the bare interface;
// TestWithParam would bring a second Test base.
class PreviewUnits : public Preview, public testing::WithParamInterface<PreviewUnitCase> {};

TEST_P(PreviewUnits, ThreePagesCarryHeaderFooterAndNumberWhereThePageSetupPutsThem) {
  const PreviewUnitCase& c = GetParam();
  TPreviewPrinter printer;
  printer.SetUnits(c.units);
  TTextOptions& o = printer.TextOptions();
  o.Header = QStringLiteral("Quarterly");
  o.HeaderAlign = kw::richedit::taLeftJustify;
  o.Footer = QStringLiteral("Confidential");
  o.FooterAlign = kw::richedit::taCenter;
  o.PrintPageNumber = pnBottom;
  o.PageNumAlign = kw::richedit::taRightJustify;
  // %d gives way to the page number, which then stands as a separate word in the PDF and can be
  // searched for by itself.
  o.PageNumText = QStringLiteral("Leaf %d");
  o.HeaderMargin = c.headerMargin;
  o.FooterMargin = c.footerMargin;
  o.MarginLeft = c.marginLeft;
  o.MarginRight = c.marginRight;
  o.MarginTop = c.marginTop;
  TkwRichEdit edit;
  FillThreePages(edit);
  // The editor's own top margin adds to that of the page: 500 here is half an inch, so the body
  // starts at 1 + 0.5 = 1.5 inches, or 108 points. The left margin of 0 keeps the body flush with
  // the header at 72 points.
  edit.Margins().SetTop(500);
  edit.Margins().SetLeft(0);
  printer.PaginateRichEdit(edit);
  ASSERT_EQ(printer.PageCount(), 3);

  kw::ui::TScriptedDialogs script;
  // The answer has to be queued before PrintWithDialog asks. An untouched TPrintDialog stands for
  // pressing OK at once, which prints all pages, as the log line below confirms.
  script.AnswerPrint(kw::ui::TPrintDialog{});
  printer.SetTitle(QStringLiteral("units"));
  ASSERT_TRUE(printer.PrintWithDialog());
  EXPECT_EQ(script.Log(), QStringList{"print: pages 1-3 to " + QDir(PdfFolder()).filePath("units.pdf")});
  const QString pdf = QDir(PdfFolder()).filePath("units.pdf");
  ASSERT_EQ(Pages(pdf), 3);
  const auto pages = Words(pdf);
  ASSERT_EQ(pages.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Word* header = Find(pages[i], "Quarterly");
    const Word* footer = Find(pages[i], "Confidential");
    const Word* number = Find(pages[i], QString::number(i + 1), true);
    ASSERT_TRUE(header && footer && number);
    // PDF positions are in points, 72 to the inch, on a sheet of 612 by 792, which is 8.5 by 11
    // inches. The tolerances leave room for the space a font keeps around its glyphs.
    EXPECT_NEAR(header->xMin, 72, 2);         // one inch: the left margin
    EXPECT_NEAR(header->yMin, 0.5 * 72, 3);   // half an inch down
    EXPECT_NEAR((footer->xMin + footer->xMax) / 2, 306, 2);  // centred on the sheet
    // The footer margin runs from the bottom edge of the sheet to the top of the footer line: 792
    // - 54 = 738.
    EXPECT_NEAR(footer->yMin, 792 - 0.75 * 72, 3);
    EXPECT_NEAR(number->xMax, 612 - 72, 2);   // right-aligned at the right margin
    EXPECT_NEAR(number->yMin, footer->yMin, 2);
    // The body starts at the page margins plus the editor's own.
    double bodyLeft = 1e9, bodyTop = 1e9;
    for (const Word& w : pages[i]) {
      // The smallest values belong to the first body line. If a page had no body at all, the start
      // value 1e9 would remain and fail the checks below.
      if (w.text == "Body") bodyLeft = std::min(bodyLeft, w.xMin), bodyTop = std::min(bodyTop, w.yMin);
    }
    EXPECT_NEAR(bodyLeft, 72, 2);
    EXPECT_GE(bodyTop, 1.5 * 72 - 1);
    EXPECT_LE(bodyTop, 1.5 * 72 + 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, PreviewUnits,
                         testing::Values(PreviewUnitCase{"Inches", unInches, 0.5, 0.75, 1.0, 1.0, 1.0},
                                         PreviewUnitCase{"Centimetres", unCentimeters, 1.27, 1.905, 2.54, 2.54, 2.54}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preview, CopiesAreJobsOfTheirOwnWithThePagesChosen) {
  TPreviewPrinter printer;
  TkwRichEdit edit;
  FillThreePages(edit);
  printer.PaginateRichEdit(edit);
  ASSERT_EQ(printer.PageCount(), 3);
  kw::ui::TScriptedDialogs script;
  kw::ui::TPrintDialog asked;
  // Three copies of pages 2 to 3 must come out as three files of two pages, not as one file of six
  // pages.
  asked.Copies = 3;
  asked.PageRange = true;
  asked.FromPage = 2;
  asked.ToPage = 3;
  script.AnswerPrint(asked);
  printer.SetTitle(QStringLiteral("copies"));
  ASSERT_TRUE(printer.PrintWithDialog());
  const QStringList files = QDir(PdfFolder()).entryList({"*.pdf"}, QDir::Files, QDir::Name);
  // The jobs share one title, so the second and third file get a number in their names. The
  // numbered ones sort first because a space comes before a dot.
  ASSERT_EQ(files, (QStringList{"copies (2).pdf", "copies (3).pdf", "copies.pdf"}));
  for (const QString& file : files) {
    const auto pages = Words(QDir(PdfFolder()).filePath(file));
    ASSERT_EQ(pages.size(), 2) << file.toStdString();
    // With no header set, a page opens with a body line, "Body line N", so the word at index 2 is
    // the line number. On page 1 it would be "1". value() gives an empty word if there are fewer
    // than three.
    EXPECT_EQ(pages[0].first().text, "Body");
    EXPECT_NE(pages[0].value(2).text, "1");  // not the first page
  }

  // No value means the user cancelled the print dialog: the call reports false and the three files
  // from before remain the only ones.
  script.AnswerPrint(std::nullopt);
  EXPECT_FALSE(printer.PrintWithDialog());
  EXPECT_EQ(QDir(PdfFolder()).entryList({"*.pdf"}, QDir::Files).size(), 3);
}

TEST_F(Preview, NothingFitsEndsThePagination) {
  TPreviewPrinter printer;
  // Top and bottom margins of 6 inches each exceed the 11-inch sheet, so the body has no height.
  // Pagination must still come to an end, with one page, instead of adding pages for text that
  // never fits.
  printer.TextOptions().MarginTop = 6;
  printer.TextOptions().MarginBottom = 6;
  TkwRichEdit edit;
  edit.SetText(QStringLiteral("no room"));
  printer.PaginateRichEdit(edit);
  EXPECT_EQ(printer.PageCount(), 1);
}

// ---- page setup

QJsonObject RegistryKey(const QString& folder, const QStringList& path) {
  // Subkeys are nested objects under "keys", so the walk goes down one name at a time. A name that
  // isn't there gives an empty object, and so does the rest of the path: a missing key reads as
  // one without values.
  QJsonObject node = QJsonDocument::fromJson(test::ReadFile(folder + "/HKEY_CURRENT_USER.json")).object();
  for (const QString& name : path) node = node.value("keys").toObject().value(name).toObject();
  return node;
}

// A key holds its values as an array of name and data pairs. The marker for an absent name differs
// from an empty string, so a value stored as empty can be told from one never written.
QString StoredValue(const QJsonObject& key, const QString& name) {
  for (const auto& v : key.value("values").toArray())
    if (v.toObject().value("name").toString() == name) return v.toObject().value("data").toString();
  return QStringLiteral("<none>");
}

void Store(const QString& subkey, const QList<std::pair<QString, QString>>& values) {
  kw::registry::TRegistry reg;
  // `true` creates the key if needed. A failing ASSERT leaves just this function, and the calling
  // test would run on without its stored values.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Ze Ruzava 1.5\\PageSetupForm\\" + subkey, true));
  for (const auto& [name, value] : values) reg.WriteString(name, value);
}

TEST_F(Preview, WithNothingStoredTheSettingsStayAndTheKeyIsLeftInPlace) {
  TPreviewPrinter printer;
  printer.TextOptions().PrintPageNumber = pnNone;
  // Loaded reads the stored defaults. Here it finds none, so the option set just before survives
  // and the others keep their built-in values, but the key itself is created.
  printer.Loaded();
  EXPECT_EQ(printer.TextOptions().PrintPageNumber, pnNone);
  EXPECT_EQ(printer.Units(), unInches);
  EXPECT_EQ(printer.TextOptions().HeaderMargin, 0.5);
  EXPECT_EQ(printer.TextOptions().HeaderFont.family(), "Times New Roman");
  EXPECT_TRUE(kw::registry::TRegistry().KeyExists("\\Software\\Ze Ruzava 1.5\\PageSetupForm"));
}

TEST_F(Preview, StoredDefaultsReplaceTheSettingsAtStart) {
  // The values are named after the dialog's controls, with radio buttons as "1" or "0". TopEdit is
  // left out on purpose, and "junk" and "abc" are there to be turned down.
  Store("Values", {{"InchBut", "0"}, {"CentBut", "1"}, {"LeftEdit", "0.75"},
                   {"HeaderEdit", "Minutes"}, {"PageTopBut", "1"}, {"PageBotBut", "0"}, {"PageNumEdit", "- %d -"},
                   {"HdrLeftBut", "1"}, {"HdrCenterBut", "0"}, {"HeaderFontDialog_Size", "0x10"},
                   {"HeaderFontDialog_Bold", "0"}, {"FooterFontDialog_Size", "abc"}, {"BotEdit", "junk"}});
  TPreviewPrinter printer;
  printer.TextOptions().MarginBottom = 0.5;
  printer.TextOptions().MarginTop = 0.1234;
  printer.Loaded();
  const TTextOptions& o = printer.TextOptions();
  // Changing the unit doesn't convert the numbers: the stored 0.75 is read as 0.75 centimetres,
  // and the kept 0.5 below stays 0.5.
  EXPECT_EQ(printer.Units(), unCentimeters);
  EXPECT_EQ(o.MarginLeft, 0.75);
  EXPECT_EQ(o.MarginTop, 0.123);  // through its three-decimal text
  EXPECT_EQ(o.MarginBottom, 0.5);  // not a number: kept
  EXPECT_EQ(o.Header, "Minutes");
  EXPECT_EQ(o.PrintPageNumber, pnTop);
  EXPECT_EQ(o.PageNumText, "- %d -");
  EXPECT_EQ(o.HeaderAlign, kw::richedit::taLeftJustify);
  // Integers may be stored in hexadecimal: 0x10 is 16. "abc" is no integer at all, and the footer
  // font comes out at 10 points.
  EXPECT_EQ(o.HeaderFont.pointSize(), 16);
  EXPECT_FALSE(o.HeaderFont.bold());
  EXPECT_EQ(o.FooterFont.pointSize(), 10);
}

TEST_F(Preview, SetDefaultStoresValuesAndPositionForTheNextStart) {
  TPreviewPrinter printer;
  kw::ui::TScriptedDialogs script;
  {
    TPageSetupForm dialog(printer);
    dialog.show();
    dialog.move(120, 90);
    dialog.findChild<QLineEdit*>("HeaderEdit")->setText("Agenda");
    dialog.findChild<QRadioButton*>("CentBut")->setChecked(true);
    dialog.findChild<QLineEdit*>("HdrMarginEdit")->setText("2");
    dialog.findChild<QRadioButton*>("FtrRightBut")->setChecked(true);
    // Answers No to the question this click brings up; the changed fields must then not reach the
    // registry. The second click, answered Yes, stores them.
    script.AnswerMessage(kw::ui::mrNo);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetDefaultBut"), Qt::LeftButton);
    // The file need not exist yet, so that is asked first. What counts is that the key Values is
    // absent; PageSetupForm itself may be there already.
    EXPECT_FALSE(QFile::exists(FDir.filePath("registry/HKEY_CURRENT_USER.json")) &&
                 RegistryKey(FDir.filePath("registry"), {"Software", "Ze Ruzava 1.5", "PageSetupForm"})
                     .value("keys").toObject().contains("Values"));
    script.AnswerMessage(kw::ui::mrYes);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetDefaultBut"), Qt::LeftButton);
    EXPECT_EQ(script.Messages().last(), "Are you sure you want to save these values as the Default Settings?");
    dialog.hide();
  }
  // The file as the registry layer wrote it.
  const QString folder = FDir.filePath("registry");
  const QJsonObject values = RegistryKey(folder, {"Software", "Ze Ruzava 1.5", "PageSetupForm", "Values"});
  EXPECT_EQ(StoredValue(values, "HeaderEdit"), "Agenda");
  EXPECT_EQ(StoredValue(values, "CentBut"), "1");
  EXPECT_EQ(StoredValue(values, "InchBut"), "0");
  EXPECT_EQ(StoredValue(values, "HdrMarginEdit"), "2");
  EXPECT_EQ(StoredValue(values, "HeaderFontDialog_Name"), "Times New Roman");
  EXPECT_EQ(StoredValue(values, "HeaderFontDialog_Bold"), "1");
  const QJsonObject position = RegistryKey(folder, {"Software", "Ze Ruzava 1.5", "PageSetupForm", "Position"});
  EXPECT_EQ(StoredValue(position, "WindowState"), "NORMAL");
  // The place given to move() is that of the window's frame, and it is stored as decimal text.
  EXPECT_EQ(StoredValue(position, "Left"), "120");
  EXPECT_EQ(StoredValue(position, "Top"), "90");

  // The next start: the settings and the dialog's place come back.
  TPreviewPrinter next;
  next.Loaded();
  EXPECT_EQ(next.TextOptions().Header, "Agenda");
  EXPECT_EQ(next.Units(), unCentimeters);
  EXPECT_EQ(next.TextOptions().HeaderMargin, 2.0);
  EXPECT_EQ(next.TextOptions().FooterAlign, kw::richedit::taRightJustify);
  TPageSetupForm again(next);
  // The place is restored while the dialog is being built, so it holds before the window is shown.
  EXPECT_EQ(again.pos(), QPoint(120, 90));
  // The second argument is the fallback: 0x10 parses to 16, while "abc" returns the 7.
  EXPECT_EQ(TFormSettings::ParseInteger("0x10", 7), 16);
  EXPECT_EQ(TFormSettings::ParseInteger("abc", 7), 7);
}

// The default locale for one test.
class LocaleScope {
 public:
  // FSaved is initialised before this body runs, so it takes the default locale as it was, and
  // only then is the new one set. Saving after the call would keep the wrong one.
  explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~LocaleScope() { QLocale::setDefault(FSaved); }
  // A copy would restore the locale a second time, at the end of its own life.
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  QLocale FSaved;
};

struct StoredMargin {
  const char* locale;  // at the start that reads it
  const char* stored;
};

// Each case stores one text for the left margin and reads it at a start in the given locale.
class StoredMargins : public Preview, public testing::WithParamInterface<StoredMargin> {};

// Stored in the fixed form, or as an earlier version wrote it in the locale of its day.
TEST_P(StoredMargins, MeanTheSameLengthInAnyLocale) {
  // Has to come before Loaded, which reads the text under this locale.
  LocaleScope locale(GetParam().locale);
  Store("Values", {{"LeftEdit", QString::fromUtf8(GetParam().stored)}});
  TPreviewPrinter printer;
  printer.Loaded();
  EXPECT_DOUBLE_EQ(printer.TextOptions().MarginLeft, 1.25);
}

// All seven forms mean 1.25. Read strictly by its locale, "1.250" in German or "1,250" in American
// English would be 1250, as the sign there groups thousands, so neither sign may be taken for a
// group separator. Blanks around the number are dropped.
INSTANTIATE_TEST_SUITE_P(Forms, StoredMargins,
                         testing::Values(StoredMargin{"de_DE", "1.25"}, StoredMargin{"de_DE", "1.250"},
                                         StoredMargin{"de_DE", "1,250"}, StoredMargin{"en_US", "1,250"},
                                         StoredMargin{"en_US", "1.250"}, StoredMargin{"fa_IR", "1.25"},
                                         StoredMargin{"fr_FR", " 1,250 "}));

TEST_F(Preview, SetDefaultStoresLengthsInTheFixedFormAndShowsTheLocales) {
  LocaleScope locale("de_DE");
  TPreviewPrinter printer;
  printer.TextOptions().MarginLeft = 1.25;
  kw::ui::TScriptedDialogs script;
  TPageSetupForm dialog(printer);
  dialog.show();
  auto* left = dialog.findChild<QLineEdit*>("LeftEdit");
  // The dialog shows lengths with three decimals and the locale's own decimal sign; the registry
  // gets the shortest form with a point, "1.25". Saving leaves the shown text as it was.
  EXPECT_EQ(left->text(), "1,250");
  dialog.findChild<QLineEdit*>("TopEdit")->setText("0,5");
  script.AnswerMessage(kw::ui::mrYes);
  QTest::mouseClick(dialog.findChild<QPushButton*>("SetDefaultBut"), Qt::LeftButton);
  EXPECT_EQ(left->text(), "1,250");
  const QJsonObject values =
      RegistryKey(FDir.filePath("registry"), {"Software", "Ze Ruzava 1.5", "PageSetupForm", "Values"});
  EXPECT_EQ(StoredValue(values, "LeftEdit"), "1.25");
  EXPECT_EQ(StoredValue(values, "TopEdit"), "0.5");
  // A start under another locale must read the same lengths. The scopes end in reverse order, so
  // German comes back first and then the locale from before the test.
  LocaleScope english("en_US");
  TPreviewPrinter next;
  next.Loaded();
  EXPECT_DOUBLE_EQ(next.TextOptions().MarginLeft, 1.25);
  EXPECT_DOUBLE_EQ(next.TextOptions().MarginTop, 0.5);
}

TEST_F(Preview, ALengthThatIsNoNumberIsRefusedWithAMessageAndNothingChanges) {
  LocaleScope locale("de_DE");
  TPreviewPrinter printer;
  kw::ui::TScriptedDialogs script;
  TPageSetupForm dialog(printer);
  dialog.show();
  // QApplication::focusWidget() needs an active window, and the check below for where the focus
  // went relies on it.
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* footer = dialog.findChild<QLineEdit*>("FtrMarginEdit");
  footer->selectAll();
  QTest::keyClicks(footer, "abc");
  QTest::mouseClick(dialog.findChild<QPushButton*>("SetDefaultBut"), Qt::LeftButton);
  QTest::mouseClick(dialog.findChild<QPushButton*>("OKBut"), Qt::LeftButton);
  // One refusal for each of the two buttons. The question about saving as default isn't among the
  // messages, so the text was checked before asking.
  EXPECT_EQ(script.Messages(), QStringList(2, "'abc' is not a valid floating point value"));
  EXPECT_TRUE(dialog.isVisible());
  // The focus returns to the field with the bad text, from where the user can correct it straight
  // away.
  EXPECT_EQ(QApplication::focusWidget(), footer);
  EXPECT_FALSE(kw::registry::TRegistry().KeyExists("\\Software\\Ze Ruzava 1.5\\PageSetupForm\\Values"));
  EXPECT_DOUBLE_EQ(printer.TextOptions().FooterMargin, 0.75);
  QTest::keyClicks(footer, "1,5");  // over the selected wrong text
  // Return in the field works like the OK button: "1,5" is valid in German, so the dialog closes
  // and hands 1.5 to the printer.
  QTest::keyClick(footer, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(printer.TextOptions().FooterMargin, 1.5);
}

TEST_F(Preview, MarginEditsShowTheirLengthsWholeAndFontButtonsTheirFont) {
  TPreviewPrinter printer;
  TPageSetupForm dialog(printer);
  dialog.show();
  for (const char* name : {"LeftEdit", "RightEdit", "TopEdit", "BotEdit"}) {
    auto* edit = dialog.findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    EXPECT_FALSE(edit->text().isEmpty()) << name;
    // The 8 extra pixels are for the frame and inner margins of the field, without which the last
    // digit could be cut off.
    EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()) + 8) << name << " " << edit->text().toStdString();
  }
  // Each font button is captioned with its font's name and size, and is wide enough for it.
  const auto fits = [](QPushButton* button) {
    // In a button's caption "&&" is drawn as a single "&", so the text is measured that way.
    // text() returns a copy, and the button's caption stays unchanged.
    return button->width() >= button->fontMetrics().horizontalAdvance(button->text().replace("&&", "&"));
  };
  const TTextOptions& o = printer.TextOptions();
  const std::pair<const char*, QFont> buttons[] = {
      {"PageNumFontBut", o.PageNumFont}, {"HdrFontBut", o.HeaderFont}, {"FtrFontBut", o.FooterFont}};
  for (const auto& [name, font] : buttons) {
    auto* button = dialog.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text(), QStringLiteral("%1 %2 pt").arg(font.family()).arg(font.pointSize())) << name;
    EXPECT_TRUE(fits(button)) << name;
  }
  // A font chosen in the dialog renames its button, which grows to hold the longer name.
  for (const auto& [name, font] : buttons) {
    auto* button = dialog.findChild<QPushButton*>(name);
    kw::ui::TScriptedDialogs script;
    // The ampersand in the family name must be doubled in the caption, or Qt would take it for a
    // shortcut mark and swallow it.
    script.ChooseFont(std::pair{QFont(QStringLiteral("Rather Long Family & Sons Condensed Display"), 27), QColor(Qt::black)});
    QTest::mouseClick(button, Qt::LeftButton);
    // The layout adapts to the longer caption in the event loop, so the width is right only after
    // this.
    QApplication::processEvents();
    EXPECT_EQ(button->text(), "Rather Long Family && Sons Condensed Display 27 pt") << name;
    EXPECT_TRUE(fits(button)) << name << " " << button->width();
  }
}

// The colour chosen with each font in the page setup is the colour its line prints in.
TEST_F(Preview, FontColoursOfThePageSetupReachThePrintout) {
  TPreviewPrinter printer;
  TTextOptions& o = printer.TextOptions();
  o.Header = QStringLiteral("HEADER");
  o.Footer = QStringLiteral("FOOTER");
  o.FooterAlign = kw::richedit::taLeftJustify;
  o.MarginLeft = o.MarginRight = 1;
  // Three clearly different colours, so that the footer and the page number, which print at the
  // same height, can be told apart by colour alone.
  const std::pair<const char*, QColor> choices[] = {
      {"HdrFontBut", QColor(200, 0, 0)}, {"FtrFontBut", QColor(0, 150, 0)}, {"PageNumFontBut", QColor(0, 0, 220)}};
  {
    TPageSetupForm dialog(printer);
    dialog.FillFromOptions();
    dialog.show();
    for (const auto& [name, colour] : choices) {
      kw::ui::TScriptedDialogs script;
      // Large bold letters give enough fully coloured pixels; thin strokes would be mostly blends
      // at their edges.
      script.ChooseFont(std::pair{QFont(QStringLiteral("DejaVu Sans"), 24, QFont::Bold), colour});
      QTest::mouseClick(dialog.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    QTest::mouseClick(dialog.findChild<QRadioButton*>("PageBotBut"), Qt::LeftButton);
    // OK carries the choices into the printer's options, which `o` refers to, so they can be read
    // there once the dialog is gone.
    QTest::mouseClick(dialog.findChild<QPushButton*>("OKBut"), Qt::LeftButton);
  }
  EXPECT_EQ(o.HeaderColor, choices[0].second);
  // An empty body, so that header, footer and page number are all that prints and the test for
  // black at the end holds.
  TkwRichEdit edit;
  printer.PaginateRichEdit(edit);
  printer.SetTitle(QStringLiteral("colours"));
  printer.PrintPages(0, 0);
  // Rendered at 72 dots to the inch, a pixel is a point and the page setup's lengths can be used
  // as rows.
  const QImage page = test::RenderPdfPage(QDir(PdfFolder()).filePath("colours.pdf"), 1, 72, true);
  ASSERT_FALSE(page.isNull());
  // Counts the pixels near `colour` in a band of the sheet (points from the top).
  const auto count = [&](const QColor& colour, int top, int bottom) {
    int near = 0;
    for (int y = top; y < bottom && y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor pixel = page.pixelColor(x, y);
        // A pixel counts as near when its red, green and blue differences add up to less than 60.
        // The comparison adds 1 or 0.
        near += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) < 60;
      }
    return near;
  };
  // The default margins in points: the header starts 0.5 inch down, at 36, and the footer 0.75
  // inch above the bottom edge, at 738. A band of 40 rows from there holds a 24-point line.
  const int headerTop = 36, footerTop = 792 - 54;
  EXPECT_GT(count(choices[0].second, headerTop, headerTop + 40), 50) << "header";
  EXPECT_GT(count(choices[1].second, footerTop, footerTop + 40), 50) << "footer";
  EXPECT_GT(count(choices[2].second, footerTop, footerTop + 40), 50) << "page number";
  // None of the chosen colours can be mistaken for black: their distances are 200, 150 and 220,
  // far above 60, and blending with the white paper only makes them larger.
  EXPECT_EQ(count(QColor(Qt::black), 0, page.height()), 0) << "nothing prints black";
}

// Saving and loading the position puts the window back where it was, its frame included, however
// often it is done.
TEST_F(Preview, SavedPositionComesBackWithoutCreeping) {
  TPreviewPrinter printer;
  TPageSetupForm dialog(printer);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.move(120, 90);
  // pos() includes the frame and geometry() doesn't, so they differ once the window manager has
  // put its frame on. Without one the two would agree, and a mix-up between them would go
  // unnoticed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.geometry().topLeft() != dialog.pos(); }))
      << "the test needs a window frame";
  const QRect frame = dialog.frameGeometry(), inside = dialog.geometry();
  // If saving and loading used different corners, the window would shift by the height of its
  // title bar in each round; three rounds make that add up.
  for (int round = 0; round < 3; ++round) {
    dialog.FormSettings1->SaveSettings();
    dialog.FormSettings1->LoadSettings();
    QApplication::processEvents();
  }
  EXPECT_EQ(dialog.frameGeometry(), frame);
  EXPECT_EQ(dialog.geometry(), inside);
  const QJsonObject position = RegistryKey(FDir.filePath("registry"), {"Software", "Ze Ruzava 1.5", "PageSetupForm", "Position"});
  EXPECT_EQ(StoredValue(position, "Left"), "120");
  EXPECT_EQ(StoredValue(position, "Top"), "90");
}

TEST_F(Preview, StoredWindowStateIsReadWithoutCase) {
  // The program itself writes the state in capitals, as NORMAL above; lower case must be
  // understood too.
  Store("Position", {{"WindowState", "maximized"}});
  TPreviewPrinter printer;
  TPageSetupForm dialog(printer);
  EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
}

// ---- the preview window

class PreviewWindow : public Preview {
 protected:
  // Fills the editor with numbered lines and paginates it: at this font 150 lines take four pages
  // and 3 lines take one. Call it before creating or showing the preview.
  void Paginate(int lines) {
    QStringList text;
    for (int i = 1; i <= lines; ++i) text << QStringLiteral("Line %1").arg(i);
    FEdit.SetFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    FEdit.SetText(text.join(u'\n'));
    FPrinter.PaginateRichEdit(FEdit);
  }
  template <class T>
  T* Child(QWidget& form, const char* name) {
    // Looks a control up by its object name, at any depth. The result is null for a wrong name,
    // and the tests use it without a check.
    return form.findChild<T*>(QString::fromLatin1(name));
  }
  // Members of the fixture, so they outlive the preview windows that the tests create from the
  // printer.
  TkwRichEdit FEdit;
  TPreviewPrinter FPrinter;
};

TEST_F(PreviewWindow, NavigationAndThePageNumberQuestion) {
  Paginate(150);
  ASSERT_EQ(FPrinter.PageCount(), 4);
  auto form = FPrinter.CreatePreviewForm();
  form->show();
  auto* label = Child<QLabel>(*form, "CurPageLabel");
  EXPECT_EQ(label->text(), "Page 1 of 4");
  // BtnLastPage leads to the first page, whatever its name says, so it is disabled there together
  // with BtnPriorPage. LastPageSpeed is the button for the last page.
  EXPECT_FALSE(Child<QToolButton>(*form, "BtnLastPage")->isEnabled());
  EXPECT_FALSE(Child<QToolButton>(*form, "BtnPriorPage")->isEnabled());
  Child<QToolButton>(*form, "LastPageSpeed")->click();
  EXPECT_EQ(label->text(), "Page 4 of 4");  // the last page, not the first
  EXPECT_FALSE(Child<QToolButton>(*form, "NextPageSpeed")->isEnabled());
  Child<QToolButton>(*form, "BtnPriorPage")->click();
  EXPECT_EQ(label->text(), "Page 3 of 4");
  Child<QToolButton>(*form, "BtnLastPage")->click();
  EXPECT_EQ(label->text(), "Page 1 of 4");
  Child<QToolButton>(*form, "NextPageSpeed")->click();
  // CurrentPage() counts from 0, the label from 1: one step on from the first page is index 1,
  // shown as page 2.
  EXPECT_EQ(form->CurrentPage(), 1);

  kw::ui::TScriptedDialogs script;
  QString prompt;
  // The last in Persian digits.
  for (const char* answer : {"9", "0", "x2", "۳"}) {
    // Queues one reply for each of the four questions asked below. `answer` is captured by value
    // because the handler runs after the loop is over.
    script.OnModal([&, answer](QDialog& d) {
      prompt = d.findChild<QLabel*>()->text();
      // Sends the whole text in one key event with no particular key, since keyClicks would have
      // no key for the Persian digit.
      QTest::sendKeyEvent(QTest::Click, d.findChild<QLineEdit*>("Edit"), Qt::Key_unknown, QString::fromUtf8(answer),
                          Qt::NoModifier);
      QTest::mouseClick(d.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
      return d.result();
    });
  }
  for (int i = 0; i < 4; ++i) Child<QToolButton>(*form, "PageNumSpeed")->click();
  EXPECT_EQ(script.Log().first(), "modal: Go to page");
  EXPECT_EQ(prompt, "Enter page number from 1 to 4");
  // Three messages for four answers: 9 is above the last page, 0 below the first and "x2" no
  // number. The Persian 3 is accepted and brings up page 3.
  EXPECT_EQ(script.Messages(), (QStringList{"This document only has 4 pages!", "Cannot be less than page 1!",
                                            "Must enter a valid number"}));
  EXPECT_EQ(label->text(), "Page 3 of 4");
}

TEST_F(PreviewWindow, OnePageDocumentDisablesNavigation) {
  Paginate(3);
  auto form = FPrinter.CreatePreviewForm();
  form->show();
  EXPECT_EQ(Child<QLabel>(*form, "CurPageLabel")->text(), "Page 1 of 1");
  for (const char* name : {"BtnLastPage", "BtnPriorPage", "NextPageSpeed", "LastPageSpeed", "PageNumSpeed"})
    EXPECT_FALSE(Child<QToolButton>(*form, name)->isEnabled()) << name;
}

TEST_F(PreviewWindow, ZoomStepsToolAndBounds) {
  Paginate(3);
  auto form = FPrinter.CreatePreviewForm();
  // A maximised window would not keep the size set next, and the fitted zoom depends on that size.
  form->setWindowState(Qt::WindowNoState);
  form->resize(900, 700);
  form->show();
  QApplication::processEvents();
  auto* zoom = Child<QComboBox>(*form, "ZoomBox");
  auto* page = Child<QWidget>(*form, "PagePanel");
  EXPECT_EQ(zoom->currentIndex(), 0);
  EXPECT_TRUE(Child<QToolButton>(*form, "FitPageBut")->isChecked());
  const double fitted = form->ZoomFactor();
  // The fitted page keeps true proportions: its height is 11 inches at the window's resolution
  // times the zoom, give or take a pixel of rounding.
  EXPECT_NEAR(page->height(), form->logicalDpiY() * fitted * 11, 1);

  // At 100% a page is shown at the window's pixels per inch.
  zoom->setCurrentIndex(6);
  // Setting the index from code doesn't emit activated, which Qt reserves for a choice by the
  // user, so the test emits it itself.
  emit zoom->activated(6);
  EXPECT_EQ(page->width(), int(form->logicalDpiX() * 8.5));
  EXPECT_EQ(Child<QLabel>(*form, "ZoomLabel")->text(), "100%");

  // Two pages only at "Fit Page"; choosing 200% switches back to one.
  Child<QToolButton>(*form, "TwoPageBut")->click();
  EXPECT_TRUE(Child<QWidget>(*form, "PagePanel2")->isVisibleTo(form.get()));
  zoom->setCurrentIndex(9);
  emit zoom->activated(9);
  EXPECT_TRUE(Child<QToolButton>(*form, "OnePageBut")->isChecked());
  EXPECT_FALSE(Child<QWidget>(*form, "PagePanel2")->isVisibleTo(form.get()));

  // The zoom tool: a left click gives 1.5 times and "No Change"; it never passes the largest step.
  Child<QToolButton>(*form, "FitPageBut")->click();
  QWidget* pb1 = Child<QWidget>(*form, "PB1");
  QTest::mouseClick(pb1, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(zoom->currentText(), "No Change");
  // The click starts from the fitted zoom and multiplies it by 1.5; the box shows "No Change"
  // because the result is none of its steps.
  EXPECT_DOUBLE_EQ(form->ZoomFactor(), fitted * 1.5);
  // Twelve more clicks would reach about 195 times the fitted zoom, far past the limit, so the
  // factor must stop exactly at kMaxZoom. The right clicks then do the same downwards to kMinZoom.
  for (int i = 0; i < 12; ++i) QTest::mouseClick(pb1, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_DOUBLE_EQ(form->ZoomFactor(), TPreviewForm::kMaxZoom);
  for (int i = 0; i < 30; ++i) QTest::mouseClick(pb1, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_DOUBLE_EQ(form->ZoomFactor(), TPreviewForm::kMinZoom);
  EXPECT_GT(page->width(), 0);

  // A window squeezed to nothing still fits a page of some size.
  Child<QToolButton>(*form, "FitPageBut")->click();
  // Far too small for any page: the fit would come out at nothing or below, so the lower bound has
  // to hold here as well.
  form->resize(40, 40);
  QApplication::processEvents();
  EXPECT_GE(form->ZoomFactor(), TPreviewForm::kMinZoom);
  EXPECT_GT(page->height(), 0);
}

// Page Setup opens over the middle of the preview, the first time (no place stored) as well.
TEST_F(PreviewWindow, PageSetupOpensOverThePreviewTheFirstTime) {
  Paginate(3);
  auto form = FPrinter.CreatePreviewForm();
  form->setWindowState(Qt::WindowNoState);
  form->setGeometry(100, 80, 600, 500);
  form->show();
  QApplication::processEvents();
  kw::ui::TScriptedDialogs script;
  QPoint centre;
  script.OnModal([&](QDialog& d) {
    // Taken while the dialog is open, as it is gone once the click below returns. Cancel closes it
    // without changing the settings.
    centre = d.frameGeometry().center();
    return int(kw::ui::mrCancel);
  });
  QTest::mouseClick(Child<QToolButton>(*form, "PageSetupBut"), Qt::LeftButton);
  // The page setup was the one dialog to appear; another would have been noted here as unexpected.
  EXPECT_TRUE(script.Unexpected().isEmpty());
  // Within a few pixels: its font buttons take their captions as it shows, after it was placed.
  EXPECT_LE((centre - form->frameGeometry().center()).manhattanLength(), 8)
      << centre.x() << "," << centre.y();
}

TEST_F(PreviewWindow, PrintButtonPrintsThePages) {
  Paginate(150);
  FPrinter.SetTitle(QStringLiteral("from preview"));
  kw::ui::TScriptedDialogs script;
  script.AnswerPrint(kw::ui::TPrintDialog{});
  script.OnModal([&](QDialog& dialog) {
    // Runs while ShowPreview is waiting on its window: the print button uses up the answer queued
    // above, and BtnExit then closes the window so that ShowPreview returns.
    Child<QToolButton>(dialog, "BtnPrint")->click();
    Child<QToolButton>(dialog, "BtnExit")->click();
    return dialog.result();
  });
  FPrinter.ShowPreview();
  // Makes sure that both the print dialog and the preview really came up, since an unused answer
  // would otherwise go unnoticed.
  EXPECT_TRUE(script.AllAnswered());
  EXPECT_EQ(Pages(QDir(PdfFolder()).filePath("from preview.pdf")), 4);
}

}  // namespace
}  // namespace kw::words
