/*
 * Checks that TMultiLang puts the texts of a chosen language into the widgets of a window and can
 * gather them back. The first four tests share one seven-language window and drive it through
 * SetActiveLanguage and SetLanguages, then read the widgets or the word list. The parameterised
 * test starts from a single component instead: it collects the window's rows, adds a second
 * language to them, hands them back and switches there and back. In both parts the word list is
 * flat, a key followed by one text per language, so language count and row width have to agree.
 */
#include "shell/MultiLang.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "controls/adblist.h"
#include "controls/kwStatus.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/report/QrCtrls.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

// A row with this key continues the component named last above it and gives its next text, so the
// order of the rows matters. The key with .Hint gives that same component's tooltip.
const QString C = QStringLiteral("\"");
const QString H = QStringLiteral("\".Hint");

// Gives the key and then one text per language. The rows are joined into one flat list, so a row
// with a text too few or too many would shift every row after it.
QStringList TextRow(const QString& key, const QStringList& texts) { return QStringList{key} + texts; }

// A window with a few of the main window's components and their rows in seven languages.
struct Window {
  // Declared first, so it is built before the widgets that take it as parent and is destroyed
  // after `multi` and `model`. It deletes those child widgets itself.
  QWidget form;
  QToolButton* setup = new QToolButton(&form);
  QComboBox* lang = new QComboBox(&form);
  QComboBox* month = new QComboBox(&form);
  TExtPageControl* pages = new TExtPageControl(&form);
  TTabSheet* words;
  QTableView* grid = new QTableView(&form);
  QStandardItemModel model{0, 3};
  TMultiLang multi{&form};

  Window() {
    setup->setObjectName("MnBtnSetup");
    lang->setObjectName("MnComboBoxLang");
    lang->addItems({"Dutch", "English", "French", "German", "Italian", "Norwegian", "Spanish"});
    // A selection other than the first, so that a test can see whether relabelling the items moves
    // it.
    lang->setCurrentIndex(3);
    month->setObjectName("ClComboBoxMonth");
    // Twelve items, while the list below has rows for only the first five.
    for (int m = 1; m <= 12; ++m) month->addItem(QString::number(m));
    words = pages->AddPage("Kw Words");
    words->setObjectName("WpTabSheet");
    grid->setObjectName("ClDBGridAppts");
    grid->setModel(&model);

    QStringList list;
    list << TextRow("%Form%", {"Venster", "Window", "Fenetre", "Fenster", "Finestra", "Vindu", "Ventana"});
    // The button has no caption in any language, but its row must still be there: the hint row
    // below names no component and attaches to this one.
    list << TextRow("MnBtnSetup", {"", "", "", "", "", "", ""});
    // The sixth text, Norwegian, is empty, which makes the fallback to the default language
    // visible in the tooltip.
    list << TextRow(H, {"Aanmaken", "Setup", "Configurer", "Konfigieren", "Preparare", "", "Preparer"});
    // No component of the form has this name, so the row must be passed over without upsetting the
    // ones after it.
    list << TextRow("NoSuchComponent", {"x", "x", "x", "x", "x", "x", "x"});
    list << TextRow("MnComboBoxLang", {"Hollands", "Dutch", "Neerlandais", "Hollandische", "Olandese", "Nederlandsk", "Holandes"});
    list << TextRow(C, {"Engels", "English", "Anglais", "Englisch", "Inglese", "", "Ingles"});
    list << TextRow("WpTabSheet", {"Kw Woords", "Kw Words", "Kw Mots", "Kw Worts", "Kw Parole", "Kw Ords", "Kw Palabres"});
    list << TextRow("ClComboBoxMonth", {"Januari", "January", "Janvier", "Januar", "Genneio", "Januar", "Enero"});
    // Four continuation rows, M2 to M5, with the same text in each of the seven languages.
    for (int m = 2; m <= 5; ++m) list << TextRow(C, QStringList(7, QString("M%1").arg(m)));
    list << TextRow("ClDBGridAppts", {"Dag", "Date", "Date", "Datum", "Data", "Daddel", "Datil"});
    // With the row above, eleven titles for a grid whose model has three columns.
    for (int c = 2; c <= 11; ++c) list << TextRow(C, QStringList(7, QString("T%1").arg(c)));
    // Set to match the rows, which are 1 + 7 strings wide.
    multi.SetLanguages(7);
    multi.SetWords(list);
    // Index 1 is English, the language whose texts stand in for empty ones once the default is
    // enabled.
    multi.SetDefaultLanguage(1);
    multi.SetDefaultEnabled(true);
  }
};

}  // namespace

// Index 5 is Norwegian. Where its text is empty the window shows the text at index 1 of the same
// row.
TEST(MultiLang, NorwegianFallsBackToEnglishForEmptyTexts) {
  Window w;
  w.multi.SetActiveLanguage(5);
  EXPECT_EQ(w.multi.ActiveLanguage(), 5);
  EXPECT_EQ(w.form.windowTitle(), "Vindu");
  EXPECT_EQ(w.setup->toolTip(), "Setup");
  EXPECT_EQ(w.words->Caption(), "Kw Ords");
  // The combo's own items change and its selection stays; rows past the continuation stop.
  EXPECT_EQ(w.lang->itemText(0), "Nederlandsk");
  // The Norwegian text of this row is empty, so the list item falls back just as the tooltip does.
  EXPECT_EQ(w.lang->itemText(1), "English");
  // This item was "French" and has no row; it ends up empty instead of keeping its old text.
  EXPECT_EQ(w.lang->itemText(2), "");
  EXPECT_EQ(w.lang->currentIndex(), 3);
}

// Covers both mismatches between rows and places: the month list has more items than rows, the
// grid has more rows than columns.
TEST(MultiLang, ListsGetEmptyTextsAndSurplusRowsAreSkipped) {
  Window w;
  w.multi.SetActiveLanguage(2);
  EXPECT_EQ(w.month->itemText(0), "Janvier");
  EXPECT_EQ(w.month->itemText(4), "M5");
  // Items 5 to 11 are the seven months without a row. They lose the numbers they were made with.
  for (int m = 5; m < 12; ++m) EXPECT_EQ(w.month->itemText(m), "") << m;
  EXPECT_EQ(w.model.headerData(0, Qt::Horizontal).toString(), "Date");
  // The third column takes the third row, T3; T4 to T11 find no column and are dropped.
  EXPECT_EQ(w.model.headerData(2, Qt::Horizontal).toString(), "T3");
  EXPECT_EQ(w.setup->toolTip(), "Configurer");
}

// Two refusals, one by the handler and one by the range check, must both leave the language and
// the texts at German, index 3.
TEST(MultiLang, VetoAndOutOfRangeChangeNothing) {
  Window w;
  w.multi.SetActiveLanguage(3);
  kw::ui::TScriptedDialogs script;
  int after = 0;
  // Attached only after the switch to German, so the counter sees nothing but the refused changes
  // and has to stay at 0.
  w.multi.AfterLanguageChanged = [&](TBaseMultiLang*, int) { ++after; };
  // `allow` comes in by reference; setting it to false calls the change off before any text is
  // touched.
  w.multi.BeforeLanguageChange = [](TBaseMultiLang*, int, bool& allow) { allow = false; };
  w.multi.SetActiveLanguage(0);
  EXPECT_EQ(w.multi.ActiveLanguage(), 3);
  EXPECT_EQ(w.words->Caption(), "Kw Worts");
  // Without the veto, the next refusal can come only from the range check.
  w.multi.BeforeLanguageChange = nullptr;
  // The answer is laid ready before the call that raises the message.
  script.AnswerMessage(kw::ui::mrCancel);
  // With seven languages the valid indexes are 0 to 6, so 7 is the first one too high.
  w.multi.SetActiveLanguage(7);
  EXPECT_EQ(script.Messages(), QStringList{"Value must not be higher than\rnumber of available languages."});
  EXPECT_EQ(w.multi.ActiveLanguage(), 3);
  EXPECT_EQ(after, 0);
}

TEST(MultiLang, ReshapingTheLanguages) {
  Window w;
  kw::ui::TScriptedDialogs script;
  // Index 6 is the last language and will no longer exist once the list is cut to two.
  w.multi.SetActiveLanguage(6);
  // Cutting languages throws texts away, so it is asked first; No keeps all seven.
  script.AnswerMessage(kw::ui::mrNo);
  w.multi.SetLanguages(2);
  EXPECT_EQ(w.multi.Languages(), 7);
  script.AnswerMessage(kw::ui::mrYes);
  w.multi.SetLanguages(2);
  EXPECT_EQ(w.multi.Languages(), 2);
  // The active index 6 fell outside the two that are left and went back to the first language.
  EXPECT_EQ(w.multi.ActiveLanguage(), 0);
  // Each row is cut to its key and first two texts, three strings instead of eight, so the second
  // row now starts at position 3.
  EXPECT_EQ(w.multi.Words().mid(0, 6), (QStringList{"%Form%", "Venster", "Window", "MnBtnSetup", "", ""}));
  // Growing needs no scripted answer. Each row gains a "?" as the text of the new language.
  w.multi.SetLanguages(3);
  EXPECT_EQ(w.multi.Words().mid(0, 4), (QStringList{"%Form%", "Venster", "Window", "?"}));
  w.multi.SetLanguages(0);
  EXPECT_EQ(script.Messages().last(), "You have to provide at least 1 language.");
}

namespace {

// One kind of component in a window with a two-language list: language 0 the texts it was made
// with, language 1 others. `make` builds it named "Part" in the form and returns it; `shown` reads
// its texts (and its hint last) in the order its rows give them.
struct KindCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits and must
  // differ from case to case.
  const char* name;
  std::function<QObject*(QWidget& form)> make;
  std::function<QStringList(QObject*)> shown;
  QStringList english, dutch;  // the hint, when there is one, last
  // True when the last text is the tooltip, which makes the test expect the hint key for that row
  // instead of the continuation key.
  bool hint;
};

class MultiLangKinds : public testing::TestWithParam<KindCase> {};

// Collecting and applying must agree on which texts a component has and in what order. A kind that
// is handled in one direction only, or in another order, fails here.
TEST_P(MultiLangKinds, AppliedAndCollectedAlike) {
  const KindCase& c = GetParam();
  QWidget form;
  form.setWindowTitle("Window");
  QObject* part = c.make(form);
  part->setObjectName("Part");
  TMultiLang multi(&form);
  // What the window shows, gathered into rows: the list of language 0.
  const QList<TBaseMultiLang::TTextRow> rows = multi.CollectForm();
  // One row for the window title plus one per text. The exact count also catches parts inside the
  // component that yield rows of their own, and it guards the indexing below.
  ASSERT_EQ(rows.size(), 1 + c.english.size());
  EXPECT_EQ(rows[0], (TBaseMultiLang::TTextRow{"%Form%", "Window"}));
  for (int n = 0; n < c.english.size(); ++n) {
    // For a combo with two items and a hint the keys are "Part", the continuation key and the hint
    // key; without a hint the last row is a continuation as well.
    const QString key = n == 0 ? "Part" : c.hint && n == c.english.size() - 1 ? H : C;
    EXPECT_EQ(rows[1 + n], (TBaseMultiLang::TTextRow{key, c.english[n]})) << n;
  }
  QStringList words;
  // Widens each row from one text to two. Row 0 is the title, so row n takes dutch[n - 1]; for the
  // list box this gives %Form%, Window, Venster, Part, One, Een and so on.
  for (int n = 0; n < rows.size(); ++n)
    words << rows[n].key << rows[n].text << (n == 0 ? QString("Venster") : c.dutch.value(n - 1));
  // Rows of three strings without a call to SetLanguages: this relies on a new TMultiLang having
  // two languages.
  multi.SetWords(words);
  multi.SetActiveLanguage(1);
  EXPECT_EQ(form.windowTitle(), "Venster");
  EXPECT_EQ(c.shown(part), c.dutch);
  EXPECT_EQ(multi.CollectForm().mid(1).size(), c.english.size());
  // The first texts are gone from the component by now, so they can only come back from the list.
  multi.SetActiveLanguage(0);
  EXPECT_EQ(c.shown(part), c.english);
}

// For types whose constructor takes just the parent; the form then owns the object.
template <typename T>
T* Made(QWidget& form) {
  return new T(&form);
}

// Adds the tooltip only if there is one, so a lost hint leaves the list one text short and the
// comparison fails.
QStringList WithHint(QStringList texts, QObject* part) {
  if (auto* widget = qobject_cast<QWidget*>(part); widget && !widget->toolTip().isEmpty()) texts << widget->toolTip();
  return texts;
}

// A band of an unnamed report of the window, for a report's part; the part's data set is never read.
kw::report::TQRBand& BandOf(QWidget& form) {
  auto* report = new kw::report::TQuickRep(kw::report::TQrPage{}, &form);
  return *new kw::report::TQRBand(kw::report::rbDetail, 5, *report);
}
kw::db::TDataSet& NoData() {
  // Static, so it outlives every report part that refers to it, whichever case runs first.
  static kw::db::TTable table;
  return table;
}

// Serves both the data field and the expression, which are cast to their common base; other kinds
// of object must not be passed in.
QStringList MaskOf(QObject* p) { return {static_cast<kw::report::TQRValueLabel*>(p)->DisplayMask()}; }
QStringList LinesOf(QObject* p) { return static_cast<kw::report::TQRCustomLines*>(p)->Lines(); }

// Each entry gives name, `make`, `shown`, the texts of language 0, those of language 1 and the
// hint flag. Both text lists need the same length and the order in which `shown` reads. The
// components are made inside functions because this table is built before main, when no widget may
// exist yet.
const KindCase kKindCases[] = {
    {"ReportTitleAndDescription",
     [](QWidget& f) {
       auto* report = new kw::report::TQuickRep(kw::report::TQrPage{}, &f);
       report->SetTitle("Contact list");
       report->SetDescription({"All contacts", "Sorted by name"});
       return report;
     },
     [](QObject* p) {
       // The title comes first and each line of the description follows as a row of its own.
       auto* report = static_cast<kw::report::TQuickRep*>(p);
       return QStringList{report->Title()} + report->Description();
     },
     {"Contact list", "All contacts", "Sorted by name"}, {"Adreslijst", "Alle contacten", "Op naam"}, false},
    {"ReportDataFieldMask",
     [](QWidget& f) {
       auto* label = new kw::report::TQRDBText(BandOf(f), 0, 0, NoData(), "CalTime");
       label->SetDisplayMask("hh:mm AM/PM");
       return label;
     },
     &MaskOf, {"hh:mm AM/PM"}, {"hh:nn"}, false},
    {"ReportExpressionMask",
     [](QWidget& f) {
       auto* label = new kw::report::TQRExpr(BandOf(f), 0, 0, NoData(), "CalDate");
       label->SetDisplayMask("mm/dd/yyyy");
       return label;
     },
     &MaskOf, {"mm/dd/yyyy"}, {"d-m-yyyy"}, false},
    {"ReportMemoLines",
     [](QWidget& f) { return new kw::report::TQRMemo(BandOf(f), 0, 0, {"First line", "Second line"}); }, &LinesOf,
     {"First line", "Second line"}, {"Eerste regel", "Tweede regel"}, false},
    {"ReportRichTextLines",
     [](QWidget& f) { return new kw::report::TQRRichText(BandOf(f), 0, 0, {"Dear Ann,", "Thanks"}); }, &LinesOf,
     {"Dear Ann,", "Thanks"}, {"Beste Ann,", "Bedankt"}, false},
    {"CompositeReportTitle",
     [](QWidget& f) {
       auto* composite = new kw::report::TQRCompositeReport(&f);
       composite->SetTitle("All lists");
       return composite;
     },
     [](QObject* p) { return QStringList{static_cast<kw::report::TQRCompositeReport*>(p)->Title()}; },
     {"All lists"}, {"Alle lijsten"}, false},
    {"ReportLabelCaption",
     [](QWidget& f) { return new kw::report::TQRLabel(BandOf(f), 0, 0, "Phone:"); },
     [](QObject* p) { return QStringList{static_cast<kw::report::TQRLabel*>(p)->Caption()}; },
     {"Phone:"}, {"Telefoon:"}, false},
    {"ReportPageNumberText",
     [](QWidget& f) { return new kw::report::TQRSysData(BandOf(f), 0, 0, "Page "); },
     [](QObject* p) { return QStringList{static_cast<kw::report::TQRSysData*>(p)->Text()}; },
     {"Page "}, {"Blz "}, false},
    {"ListBox",
     [](QWidget& f) {
       auto* list = Made<QListWidget>(f);
       list->addItems({"One", "Two"});
       return list;
     },
     [](QObject* p) {
       auto* list = static_cast<QListWidget*>(p);
       return QStringList{list->item(0)->text(), list->item(1)->text()};
     },
     {"One", "Two"}, {"Een", "Twee"}, false},
    {"ComboWithHint",
     [](QWidget& f) {
       auto* combo = Made<QComboBox>(f);
       combo->addItems({"Red", "Blue"});
       combo->setToolTip("Colour");
       return combo;
     },
     [](QObject* p) {
       auto* combo = static_cast<QComboBox*>(p);
       return WithHint({combo->itemText(0), combo->itemText(1)}, p);
     },
     {"Red", "Blue", "Colour"}, {"Rood", "Blauw", "Kleur"}, true},
    {"DataGridColumnTitles",
     [](QWidget& f) {
       auto* grid = Made<QTableView>(f);
       // The grid is made the model's parent because setModel does not take ownership.
       auto* model = new QStandardItemModel(0, 2, grid);
       model->setHorizontalHeaderLabels({"Date", "Time"});
       grid->setModel(model);
       return grid;
     },
     [](QObject* p) {
       auto* model = static_cast<QTableView*>(p)->model();
       return QStringList{model->headerData(0, Qt::Horizontal).toString(), model->headerData(1, Qt::Horizontal).toString()};
     },
     {"Date", "Time"}, {"Dag", "Uur"}, false},
    {"NavigatorHints",
     [](QWidget& f) { return Made<kw::dbctrls::TDBNavigator>(f); },
     [](QObject* p) {
       auto* navigator = static_cast<kw::dbctrls::TDBNavigator*>(p);
       QStringList hints;
       // These tooltips are the navigator's own texts, one per button in button order, so they
       // count as continuation rows and the hint flag is false.
       for (int n = 0; n < kw::dbctrls::kNavigateButtons; ++n)
         hints << navigator->Button(kw::dbctrls::TNavigateBtn(n))->toolTip();
       return hints;
     },
     {"First record", "Prior record", "Next record", "Last record", "Insert record", "Delete record", "Edit record",
      "Post edit", "Cancel edit", "Refresh data"},
     {"Eerste", "Vorige", "Volgende", "Laatste", "Invoegen", "Wissen", "Wijzigen", "Opslaan", "Annuleren", "Verversen"},
     false},
    {"MemoLines",
     [](QWidget& f) {
       auto* memo = Made<QPlainTextEdit>(f);
       // Each line of the text becomes one row, which is why it is read back split at the line
       // breaks.
       memo->setPlainText("First line\nSecond line");
       return memo;
     },
     [](QObject* p) { return static_cast<QPlainTextEdit*>(p)->toPlainText().split('\n'); },
     {"First line", "Second line"}, {"Eerste regel", "Tweede regel"}, false},
    {"HeaderControlSections",
     [](QWidget& f) {
       auto* header = Made<THeaderControl>(f);
       header->AddSection("Name", 50);
       header->AddSection("Size", 50);
       return header;
     },
     [](QObject* p) {
       auto* header = static_cast<THeaderControl*>(p);
       return QStringList{header->SectionText(0), header->SectionText(1)};
     },
     {"Name", "Size"}, {"Naam", "Grootte"}, false},
    {"ListViewColumnCaptions",
     [](QWidget& f) {
       auto* list = Made<kw::controls::TDBListView>(f);
       list->SetViewStyle(kw::controls::vsReport);
       list->DBColumns().Add().SetCaption("Address");
       list->DBColumns().Add().SetCaption("Subject");
       return list;
     },
     [](QObject* p) {
       auto& columns = static_cast<kw::controls::TDBListView*>(p)->DBColumns();
       return QStringList{columns[0].Caption(), columns[1].Caption()};
     },
     {"Address", "Subject"}, {"Adres", "Onderwerp"}, false},
    {"TabControlTabs",
     [](QWidget& f) {
       auto* tabs = Made<TExtTabControl>(f);
       tabs->SetTabs({"Day", "Week"});
       return tabs;
     },
     [](QObject* p) { return static_cast<TExtTabControl*>(p)->Tabs(); },
     {"Day", "Week"}, {"Dag", "Weken"}, false},
    {"TreeNodes",
     [](QWidget& f) {
       auto* tree = Made<QTreeWidget>(f);
       // The nodes are taken depth first: Private, the child, comes before the second top node,
       // Sent.
       auto* inbox = new QTreeWidgetItem(QStringList{"Inbox"});
       inbox->addChild(new QTreeWidgetItem(QStringList{"Private"}));
       tree->addTopLevelItem(inbox);
       tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Sent"}));
       return tree;
     },
     [](QObject* p) {
       auto* tree = static_cast<QTreeWidget*>(p);
       return QStringList{tree->topLevelItem(0)->text(0), tree->topLevelItem(0)->child(0)->text(0),
                          tree->topLevelItem(1)->text(0)};
     },
     {"Inbox", "Private", "Sent"}, {"Postvak", "Privé", "Verzonden"}, false},
    {"StatusBarTextAndPanels",
     [](QWidget& f) {
       auto* status = Made<TkwStatusBar>(f);
       status->SetSimpleText("Ready");
       // The simple text takes the first row and the panels follow it.
       status->AddPanel(50)->setText("Line");
       return status;
     },
     [](QObject* p) {
       auto* status = static_cast<TkwStatusBar*>(p);
       return QStringList{status->SimpleText(), status->Panels(0)->text()};
     },
     {"Ready", "Line"}, {"Klaar", "Regel"}, false},
    {"ButtonWithHint",
     [](QWidget& f) {
       auto* button = new QPushButton("Add", &f);
       button->setToolTip("Add a record");
       return button;
     },
     [](QObject* p) { return WithHint({static_cast<QPushButton*>(p)->text()}, p); },
     {"Add", "Add a record"}, {"Toevoegen", "Voeg een record toe"}, true},
    {"LabelCaption",
     [](QWidget& f) { return new QLabel("Notes", &f); },
     [](QObject* p) { return QStringList{static_cast<QLabel*>(p)->text()}; },
     {"Notes"}, {"Notities"}, false},
    {"GroupBoxTitle",
     [](QWidget& f) { return new QGroupBox("Fax", &f); },
     [](QObject* p) { return QStringList{static_cast<QGroupBox*>(p)->title()}; },
     {"Fax"}, {"Faxen"}, false},
    {"RadioGroupCaptionAndItems",
     [](QWidget& f) {
       auto* group = new QGroupBox("Measure", &f);
       // Named buttons: rows of their own would show the group was walked as a plain box.
       for (const char* name : {"Area", "Distance"}) new QRadioButton(name, group);
       for (QRadioButton* button : group->findChildren<QRadioButton*>()) button->setObjectName("Rb" + button->text());
       return group;
     },
     [](QObject* p) {
       auto* group = static_cast<QGroupBox*>(p);
       QStringList texts{group->title()};
       // The buttons are read in the order they were made, which is the order of their rows.
       for (QRadioButton* button : group->findChildren<QRadioButton*>()) texts << button->text();
       return texts;
     },
     {"Measure", "Area", "Distance"}, {"Maat", "Oppervlak", "Afstand"}, false},
    {"NotebookPages",
     [](QWidget& f) {
       auto* notebook = Made<QStackedWidget>(f);
       for (const char* title : {"General", "Advanced"}) {
         // Made without a parent, as addWidget hands the page to the notebook. The stacked widget
         // keeps no page captions, so the page's window title serves as one.
         auto* page = new QWidget;
         page->setWindowTitle(title);
         notebook->addWidget(page);
       }
       return notebook;
     },
     [](QObject* p) {
       auto* notebook = static_cast<QStackedWidget*>(p);
       return QStringList{notebook->widget(0)->windowTitle(), notebook->widget(1)->windowTitle()};
     },
     {"General", "Advanced"}, {"Algemeen", "Geavanceerd"}, false},
    {"FileDialogFilterAndTitle",
     [](QWidget& f) {
       auto* dialog = new QFileDialog(&f, "Open a document");
       // All filters together form a single text, joined by ";;", so the dialog has two rows: the
       // filters, then the title.
       dialog->setNameFilters({"Documents (*.kwd)", "All files (*)"});
       return dialog;
     },
     [](QObject* p) {
       auto* dialog = static_cast<QFileDialog*>(p);
       return QStringList{dialog->nameFilters().join(";;"), dialog->windowTitle()};
     },
     {"Documents (*.kwd);;All files (*)", "Open a document"},
     {"Documenten (*.kwd);;Alle bestanden (*)", "Een document openen"}, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, MultiLangKinds, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
