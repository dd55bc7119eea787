/*
 * Checks the flat string list from MainWindowTexts, first as data and then through TMultiLang on
 * real widgets. Rows cuts the list into a key and seven texts each. A row is a component, its hint
 * or a continuation of the row above, so its place in the list carries meaning and a single lost
 * or extra string shifts everything behind it. The first tests therefore pin the length, the key
 * order and sample texts, and the last one walks the list over a small form to see that texts from
 * its start, middle and end land on the right controls.
 */
#include "shell/MainTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

#include "shell/MultiLang.h"
#include "tests/support/TestSupport.h"

namespace {

// Texts per row. With the key in front a row takes 8 strings, so every step through the flat list
// is kLanguages + 1.
constexpr int kLanguages = 7;
// Counts languages from 0. In a Row the key is element 0, so the English text stands at 1 +
// kEnglish, which is element 2.
constexpr int kEnglish = 1;
// The key of a continuation row: it names no control but carries the next text of the component
// above it, such as the next combo box item or column heading.
const QString kMore = QStringLiteral("\"");
const QString kHint = QStringLiteral("\".Hint");

using Row = QStringList;  // the key, then the texts of languages 0 to 6

// Cuts the flat list into rows in their order. The condition takes only whole rows: 16 strings
// give the rows at 0 and 8, while 15 give just the first. A cut last row thus vanishes silently
// here, which is why the first test checks the raw length before it counts rows.
QList<Row> Rows() {
  const QStringList words = MainWindowTexts();
  QList<Row> rows;
  for (int i = 0; i + kLanguages < words.size(); i += kLanguages + 1) rows.append(words.mid(i, kLanguages + 1));
  return rows;
}

// Ignores case, while the comparison with ExpectedKeys does not, so a hint key in other letters
// would be counted as a hint and still fail the order check.
bool IsHint(const Row& row) { return row[0].compare(kHint, Qt::CaseInsensitive) == 0; }
bool IsMore(const Row& row) { return row[0] == kMore; }
// Whatever is neither hint nor continuation counts as a component, so each row falls in exactly
// one of the three kinds and their counts must add up to the number of rows.
bool IsComponent(const Row& row) { return !IsHint(row) && !IsMore(row); }
// Starts behind the key, which is never empty for a component and would otherwise make the answer
// false for every captionless button.
bool AllEmpty(const Row& row) {
  return std::all_of(row.begin() + 1, row.end(), [](const QString& t) { return t.isEmpty(); });
}

// Each component with its number of continuation rows and whether a hint row follows ("h").
const char* const kComponents[] = {
    "MnBtnSetup h",      "MnBtnHelp h",        "MnBtnAbout h",      "MnBtnExit h",
    "BtnNetConnect h",   "MnComboBoxLang 6",   "WpTabSheet",        "WpBtnFileNew h",
    "WpBtnStartLtr h",   "WpBtnFileOpen h",    "WpBtnFileSave h",   "WpBtnFileClose h",
    "BtnPrtPrev h",      "WpBtnFilePrint h",   "WpBtnFileEmail h",  "BtnFax h",
    "WpBtnReplace h",    "WpBtnUndo h",        "WpBtnSpellCk h",    "WpBtnFont h",
    "CkBoxText h",       "CbTabSheet",         "CbLabelContacts",   "CbBtnAdd h",
    "CbBtnDelete h",     "CbBtnEdit h",        "CbBtnPhone h",      "CbBtnPrint h",
    "CbLabelNotes",      "CbBtnAddNote h",     "CbBtnNoteDelete h", "CbDBGridContacts 10",
    "CbDBGridNotes 1",   "ClTabSheet",         "ClBtnTaskAdd h",    "ClBtnTaskDelete h",
    "ClBtnApptAdd h",    "ClBtnApptDelete h",  "ClLabelTasks",      "ClLabelAppts",
    "ClBtnPrint h",      "ClBtnSearch h",      "BtnYearCal h",      "ClCheckBoxSearch",
    "ClDBGridTasks",     "ClComboBoxMonth 11", "ClDBGridAppts 2",   "MlBtnGetNewMail h",
    "MlBtnCancel h",     "MlBtnPrint h",       "MlBtnReply h",      "MlBtnContBkAdd h",
    "MlBtnNewFolder h",  "BtnAddEmail h",      "WmLabelSort",       "WmBtnDelete h",
    "WmBtnAdd h",        "WmBtnPrint h",       "WmBtnEdit h",       "WmBtnSearch h",
    "WmComboBoxSort 2",  "WmCheckBoxSearch",   "WmDBGrid 3",        "RfTabSheet",
    "GpBxRefDocs",       "RfBtnDocSrch h",     "BtnRefDocFile h",   "GpBxSysInfo",
    "BtnSysInfo h",      "BtnMemInfo",         "GpBxSendFax",       "BtnSentFaxLog",
    "BtnViewSentFaxes",  "GpBxRecvFax",        "BtnRecvFaxLog",     "BtnViewRecvFaxes",
    "TabUtils",          "BtnConvert",         "BtnAmort h",        "BtnRecvFax",
    "BtnPgpEmail h",     "BtnDecrypt h",       "BtnAddPgpKey h",    "BtnEmailDomain h",
};

// Unfolds kComponents into the key column the list should have. "MnBtnSetup h" gives the name and
// a hint key, "ClDBGridAppts 2" the name and two continuation keys, and a bare name such as
// "WpTabSheet" gives one row.
QStringList ExpectedKeys() {
  QStringList keys;
  for (const char* entry : kComponents) {
    const QStringList parts = QString::fromLatin1(entry).split(' ');
    keys.append(parts[0]);
    if (parts.size() < 2) continue;
    if (parts[1] == "h") {
      keys.append(kHint);
    } else {
      for (int n = 0; n < parts[1].toInt(); ++n) keys.append(kMore);
    }
  }
  return keys;
}

QStringList KeysOf(const QList<Row>& rows) {
  QStringList keys;
  for (const Row& row : rows) keys.append(row[0]);
  return keys;
}

// Finds the first row with exactly this key, or -1. It suits component names only, since hint and
// continuation keys occur many times.
int RowOf(const QList<Row>& rows, const QString& key) {
  for (int r = 0; r < rows.size(); ++r)
    if (rows[r][0] == key) return r;
  return -1;
}

}  // namespace

TEST(MainTexts, HasTheRowsOfEveryControlInOrder) {
  const QStringList words = MainWindowTexts();
  // 172 rows of 8 strings are 1376. The assertion ends the test on any other length, because the
  // rows would then be cut at the wrong places and the later differences would only mislead. The
  // 172 are the 84, 53 and 35 counted below.
  ASSERT_EQ(words.size(), 172 * (kLanguages + 1));
  const QList<Row> rows = Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), IsComponent), 84);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), IsHint), 53);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), IsMore), 35);
  // The counts alone would miss two rows that changed places; comparing the whole key column
  // catches that.
  EXPECT_EQ(KeysOf(rows), ExpectedKeys());
}

TEST(MainTexts, KeepsTheGivenRowsAsTheyStand) {
  const QList<Row> rows = Rows();
  // Gives the seven texts of the row that lies offset rows below a component: 0 is its own row, 1
  // its hint or first continuation. An unknown key or an offset past the end gives an empty row,
  // so the comparison fails with a message instead of reading outside the list.
  const auto at = [&](const QString& key, int offset) {
    const int r = RowOf(rows, key);
    return r < 0 || r + offset >= rows.size() ? Row{} : rows[r + offset].mid(1);
  };
  EXPECT_EQ(at("MnBtnSetup", 0), Row(7, ""));
  EXPECT_EQ(at("MnBtnSetup", 1), (Row{"Aanmaken", "Setup", "Configurer", "Konfigieren", "Preparare", "", "Preparer"}));
  EXPECT_EQ(at("MnComboBoxLang", 0),
            (Row{"Hollands", "Dutch", "Neerlandais", "Hollandische", "Olandese", "Nederlandsk", "Holandes"}));
  EXPECT_EQ(at("MnComboBoxLang", 1), (Row{"Engels", "English", "Anglais", "Englisch", "Inglese", "", "Ingles"}));
  EXPECT_EQ(at("WpTabSheet", 0),
            (Row{"Kw Woords", "Kw Words", "Kw Mots", "Kw Worts", "Kw Parole", "Kw Ords", "Kw Palabres"}));
  EXPECT_EQ(at("CkBoxText", 0), (Row{"tekst", "text", "texte", "text", "testo", "tekst", "texto"}));
  EXPECT_EQ(at("CkBoxText", 1), (Row{"ASCII tekst", "plain ASCII file", "ASCII texte", "ASCII text", "ASCII testo",
                                     "ASCII", "ASCII texto"}));
  EXPECT_EQ(at("ClDBGridAppts", 0), (Row{"Dag", "Date", "Date", "Datum", "Data", "Daddel", "Datil"}));
  EXPECT_EQ(at("ClDBGridAppts", 1), (Row{"Uur", "Time", "Heure", "Zeit", "Tempo", "Time", "Hora"}));
  // The leading blanks belong to the texts and differ between languages, so trimming the list
  // would break this comparison.
  EXPECT_EQ(at("ClDBGridAppts", 2),
            (Row{" Aanstelling", "  Appointment", " Rendez-vous", " Bestimmung", " Lavorazione", "Avtale", " Cita"}));
  EXPECT_EQ(at("ClComboBoxMonth", 0), (Row{"Januari", "January", "Janvier", "Januar", "Genneio", "Januar", "Enero"}));
  EXPECT_EQ(at("TabUtils", 0), (Row{"Programmeren", "Utilities", "Programmons", "Dienstprogrammen", "Programms",
                                    "Programmene", "Programas"}));
}

// Only a speed button has an empty caption, and then its hint follows; every other text is
// there in all seven languages (the two empty Norwegian texts above fall back to English).
TEST(MainTexts, EveryCaptionAndHintHasItsTexts) {
  const QList<Row> rows = Rows();
  // Both gaps are one row below their component: the hint of the Setup button and the first
  // continuation of the language box, where "English" has no Norwegian text.
  const QList<int> norwegianGaps = {RowOf(rows, "MnBtnSetup") + 1, RowOf(rows, "MnComboBoxLang") + 1};
  for (int r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(QString("row %1 %2").arg(r).arg(row[0]).toStdString());
    if (IsComponent(row) && AllEmpty(row)) {
      // A component in the last row has nothing behind it, so this must hold before the next row
      // is looked at.
      ASSERT_LT(r + 1, rows.size());
      EXPECT_TRUE(IsHint(rows[r + 1])) << "a control with no caption needs a hint";
      // The captionless row itself has no texts to check. Its hint is checked when the loop
      // reaches that row.
      continue;
    }
    // No exception applies to English, because it is what the window falls back to when another
    // language has no text.
    EXPECT_FALSE(row[1 + kEnglish].isEmpty());
    for (int language = 0; language < kLanguages; ++language) {
      if (language == 5 && norwegianGaps.contains(r)) continue;
      EXPECT_FALSE(row[1 + language].isEmpty()) << "language " << language;
    }
  }
}

// The whole list walked over a window holding a few controls from all over it: each gets its
// own texts, so no row in between is missing or misplaced.
TEST(MainTexts, LandOnTheirControlsAcrossTheList) {
  // The models have columns but no rows, which is enough for headings. The contacts grid has 11
  // texts in the list and only 3 columns here, so the surplus texts must be passed over without
  // spilling onto the next control.
  QStandardItemModel contactsModel(0, 3);
  QStandardItemModel notesModel(0, 2);
  QWidget form;
  auto* setup = new QToolButton(&form);
  setup->setObjectName("MnBtnSetup");
  auto* contacts = new QTableView(&form);
  contacts->setObjectName("CbDBGridContacts");
  contacts->setModel(&contactsModel);
  auto* notes = new QTableView(&form);
  notes->setObjectName("CbDBGridNotes");
  notes->setModel(&notesModel);
  auto* tasks = new QLabel(&form);
  tasks->setObjectName("ClLabelTasks");
  auto* month = new QComboBox(&form);
  month->setObjectName("ClComboBoxMonth");
  // Twelve items for the component row and its 11 continuations. The placeholder numbers show at
  // once which items were not translated.
  for (int m = 1; m <= 12; ++m) month->addItem(QString::number(m));
  auto* sort = new QComboBox(&form);
  sort->setObjectName("WmComboBoxSort");
  sort->addItems({"1", "2", "3"});
  auto* docFile = new QPushButton(&form);
  docFile->setObjectName("BtnRefDocFile");
  auto* received = new QGroupBox(&form);
  received->setObjectName("GpBxRecvFax");
  auto* domains = new QToolButton(&form);
  domains->setObjectName("BtnEmailDomain");

  TMultiLang multi(&form);
  multi.SetLanguages(kLanguages);
  multi.SetWords(MainWindowTexts());
  // English as the default language, together with the switch below, is what fills the empty
  // Norwegian hint later in this test.
  multi.SetDefaultLanguage(kEnglish);
  multi.SetDefaultEnabled(true);

  multi.SetActiveLanguage(3);  // German
  EXPECT_EQ(setup->toolTip(), "Konfigieren");
  EXPECT_EQ(contactsModel.headerData(2, Qt::Horizontal).toString(), "Firma");
  EXPECT_EQ(notesModel.headerData(0, Qt::Horizontal).toString(), "Datum");
  EXPECT_EQ(notesModel.headerData(1, Qt::Horizontal).toString(), "Notizen");
  EXPECT_EQ(tasks->text(), "Aufgaben:");
  // Item 2 takes the second continuation row: the component row holds January, the first
  // continuation February.
  EXPECT_EQ(month->itemText(2), "März");
  EXPECT_EQ(month->itemText(11), "Dezember");
  EXPECT_EQ(sort->itemText(2), "Kategorie");
  EXPECT_EQ(docFile->text(), "    Hinzufügen - Bearbeiten - Löschen");
  EXPECT_EQ(docFile->toolTip(), "Pflege der Nachschlagedokumente");
  EXPECT_EQ(received->title(), "Empfangene Faxe");
  EXPECT_EQ(domains->toolTip(), "Liste der Internet-Domaincodes");

  // The tooltip reads "Konfigieren" from the step before, so "Setup" proves that the English text
  // was put in and not that the old one was merely left standing.
  multi.SetActiveLanguage(5);  // Norwegian: its empty Setup hint shows the English one
  EXPECT_EQ(setup->toolTip(), "Setup");
  EXPECT_EQ(month->itemText(0), "Januar");
  EXPECT_EQ(docFile->text(), "    Legg til - Rediger - Slett");
  EXPECT_EQ(domains->toolTip(), "Liste over Internett-domenekoder");
}
