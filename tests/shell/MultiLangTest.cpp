#include "shell/MultiLang.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "controls/ExtPage.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

const QString C = QStringLiteral("\"");
const QString H = QStringLiteral("\".Hint");

QStringList TextRow(const QString& key, const QStringList& texts) { return QStringList{key} + texts; }

// A window with a few of the main window's components and their rows in seven languages.
struct Window {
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
    lang->setCurrentIndex(3);
    month->setObjectName("ClComboBoxMonth");
    for (int m = 1; m <= 12; ++m) month->addItem(QString::number(m));
    words = pages->AddPage("Kw Words");
    words->setObjectName("WpTabSheet");
    grid->setObjectName("ClDBGridAppts");
    grid->setModel(&model);

    QStringList list;
    list << TextRow("%Form%", {"Venster", "Window", "Fenetre", "Fenster", "Finestra", "Vindu", "Ventana"});
    list << TextRow("MnBtnSetup", {"", "", "", "", "", "", ""});
    list << TextRow(H, {"Aanmaken", "Setup", "Configurer", "Konfigieren", "Preparare", "", "Preparer"});
    list << TextRow("NoSuchComponent", {"x", "x", "x", "x", "x", "x", "x"});
    list << TextRow("MnComboBoxLang", {"Hollands", "Dutch", "Neerlandais", "Hollandische", "Olandese", "Nederlandsk", "Holandes"});
    list << TextRow(C, {"Engels", "English", "Anglais", "Englisch", "Inglese", "", "Ingles"});
    list << TextRow("WpTabSheet", {"Kw Woords", "Kw Words", "Kw Mots", "Kw Worts", "Kw Parole", "Kw Ords", "Kw Palabres"});
    list << TextRow("ClComboBoxMonth", {"Januari", "January", "Janvier", "Januar", "Genneio", "Januar", "Enero"});
    for (int m = 2; m <= 5; ++m) list << TextRow(C, QStringList(7, QString("M%1").arg(m)));
    list << TextRow("ClDBGridAppts", {"Dag", "Date", "Date", "Datum", "Data", "Daddel", "Datil"});
    for (int c = 2; c <= 11; ++c) list << TextRow(C, QStringList(7, QString("T%1").arg(c)));
    multi.SetLanguages(7);
    multi.SetWords(list);
    multi.SetDefaultLanguage(1);
    multi.SetDefaultEnabled(true);
  }
};

}  // namespace

TEST(MultiLang, NorwegianFallsBackToEnglishForEmptyTexts) {
  Window w;
  w.multi.SetActiveLanguage(5);
  EXPECT_EQ(w.multi.ActiveLanguage(), 5);
  EXPECT_EQ(w.form.windowTitle(), "Vindu");
  EXPECT_EQ(w.setup->toolTip(), "Setup");
  EXPECT_EQ(w.words->Caption(), "Kw Ords");
  // The combo's own items change and its selection stays; rows past the continuation stop.
  EXPECT_EQ(w.lang->itemText(0), "Nederlandsk");
  EXPECT_EQ(w.lang->itemText(1), "English");
  EXPECT_EQ(w.lang->itemText(2), "");
  EXPECT_EQ(w.lang->currentIndex(), 3);
}

TEST(MultiLang, ListsGetEmptyTextsAndSurplusRowsAreSkipped) {
  Window w;
  w.multi.SetActiveLanguage(2);
  EXPECT_EQ(w.month->itemText(0), "Janvier");
  EXPECT_EQ(w.month->itemText(4), "M5");
  for (int m = 5; m < 12; ++m) EXPECT_EQ(w.month->itemText(m), "") << m;
  EXPECT_EQ(w.model.headerData(0, Qt::Horizontal).toString(), "Date");
  EXPECT_EQ(w.model.headerData(2, Qt::Horizontal).toString(), "T3");
  EXPECT_EQ(w.setup->toolTip(), "Configurer");
}

TEST(MultiLang, VetoAndOutOfRangeChangeNothing) {
  Window w;
  w.multi.SetActiveLanguage(3);
  kw::ui::TScriptedDialogs script;
  int after = 0;
  w.multi.AfterLanguageChanged = [&](TBaseMultiLang*, int) { ++after; };
  w.multi.BeforeLanguageChange = [](TBaseMultiLang*, int, bool& allow) { allow = false; };
  w.multi.SetActiveLanguage(0);
  EXPECT_EQ(w.multi.ActiveLanguage(), 3);
  EXPECT_EQ(w.words->Caption(), "Kw Worts");
  w.multi.BeforeLanguageChange = nullptr;
  script.AnswerMessage(kw::ui::mrCancel);
  w.multi.SetActiveLanguage(7);
  EXPECT_EQ(script.Messages(), QStringList{"Value must not be higher than\rnumber of available languages."});
  EXPECT_EQ(w.multi.ActiveLanguage(), 3);
  EXPECT_EQ(after, 0);
}

TEST(MultiLang, ReshapingTheLanguages) {
  Window w;
  kw::ui::TScriptedDialogs script;
  w.multi.SetActiveLanguage(6);
  script.AnswerMessage(kw::ui::mrNo);
  w.multi.SetLanguages(2);
  EXPECT_EQ(w.multi.Languages(), 7);
  script.AnswerMessage(kw::ui::mrYes);
  w.multi.SetLanguages(2);
  EXPECT_EQ(w.multi.Languages(), 2);
  EXPECT_EQ(w.multi.ActiveLanguage(), 0);
  EXPECT_EQ(w.multi.Words().mid(0, 6), (QStringList{"%Form%", "Venster", "Window", "MnBtnSetup", "", ""}));
  w.multi.SetLanguages(3);
  EXPECT_EQ(w.multi.Words().mid(0, 4), (QStringList{"%Form%", "Venster", "Window", "?"}));
  w.multi.SetLanguages(0);
  EXPECT_EQ(script.Messages().last(), "You have to provide at least 1 language.");
}
