/*
 * Checks how a webmark's address is completed before opening, then drives the webmarks tab:
 * adding, editing, deleting, searching, opening and the proxy list. The grid shows the table, or
 * the result of a query while a search is on, and the actions must follow whichever is shown.
 * Opened addresses go to a recording script, whose file the tests read. The proxy list is loaded
 * from proxies.txt at the start and written back when the main window closes, so those tests write
 * the file before Start and compare it after close.
 */
#include "pim/WebmarksTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controls/ExtPage.h"
#include "pim/WmEntryForm.h"
#include "shell/DataModTray.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBGrid.h"
#include "tests/pim/PimFixture.h"

using kw::ui::mrNo;
using kw::ui::mrOk;
using kw::ui::mrYes;

namespace {

// One row of the address table: the address as stored, the text of the proxy box, and what must
// reach the opener. The name becomes the test's suffix.
struct AddressCase {
  const char* name;
  QString url, proxy, opened;
};
// GoogleTest finds this by argument type and prints the name when a row fails, instead of the raw
// bytes of the strings.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }


// Needs no running program, since WebmarkAddress works on its two arguments alone.
class WebmarkAddresses : public testing::TestWithParam<AddressCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, WebmarkAddresses,
    testing::Values(AddressCase{"NoSchemeGetsHttp", "www.example.org", "", "http://www.example.org"},
                    AddressCase{"FtpHostGetsFtp", "ftp.example.org/pub", "", "ftp://ftp.example.org/pub"},
                    AddressCase{"HttpKept", "http://a.org", "", "http://a.org"},
                    AddressCase{"HttpsKept", "https://a.org/x?y=1", "", "https://a.org/x?y=1"},
                    AddressCase{"CapitalSchemeKept", "HTTP://A.ORG", "", "HTTP://A.ORG"},
                    AddressCase{"OtherSchemeKept", "gopher://a.org", "", "gopher://a.org"},
                    AddressCase{"ColonWithoutSlashesIsNoScheme", "a.org:8080/x", "", "http://a.org:8080/x"},
                    AddressCase{"HostAndPortIsNoScheme", "localhost:8080", "", "http://localhost:8080"},
                    AddressCase{"MailtoIsAScheme", "mailto:ann@example.org", "", "mailto:ann@example.org"},
                    AddressCase{"MailtoTakesNoProxy", "mailto:ann@example.org", "http://proxy:3128/",
                                "mailto:ann@example.org"},
                    AddressCase{"TelIsAScheme", "tel:+15551234", "", "tel:+15551234"},
                    AddressCase{"NewsIsAScheme", "news:comp.lang.c", "", "news:comp.lang.c"},
                    AddressCase{"ProxyInFrontUnchanged", "www.a.org", "http://proxy:3128/",
                                "http://proxy:3128/http://www.a.org"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_P(WebmarkAddresses, Rows) { EXPECT_EQ(WebmarkAddress(GetParam().url, GetParam().proxy), GetParam().opened); }

class WebmarksTest : public PimTest {
 protected:
  // The base class goes first, then the variables point the program at the recording script and
  // its output file, before the tests call Start.
  void SetUp() override {
    PimTest::SetUp();
    qputenv("KW_OPEN_PROGRAM", kw::test::SourcePath("tests/peers/open_record.sh").toUtf8());
    qputenv("OPEN_RECORD", (dir_.path() + "/opened").toUtf8());
  }
  // The variables belong to the whole process, so they are removed for the tests that follow.
  void TearDown() override {
    PimTest::TearDown();
    qunsetenv("KW_OPEN_PROGRAM");
    qunsetenv("OPEN_RECORD");
  }
  // No order the tab offers matches the insertion order. Two addresses lack a scheme, one note is
  // NULL, and "news" occurs in different fields and cases for the search test.
  void Seed() {
    Sql("INSERT INTO webmarks (Name, URL, Category, Notes) VALUES ('Debian','www.debian.org','os','the distribution'),"
        "('Archive','ftp.gnu.org','files','NEWS and sources'),"
        "('Paper','https://news.example.com','news',NULL),"
        "('Zed','http://zed.example','misc','nothing');");
  }
  TWebmarksTab& Tab() { return *MnForm->Webmarks; }
  kw::db::TTable& Table() { return DataMod->WebMarksTbl; }
  // The opener runs on its own: its record is read once it holds what is expected.
  QByteArray Opened(const QByteArray& expected) {
    // Waits by length but returns what was read, so a wrong address of the same length still fails
    // in the caller.
    return kw::test::ReadFileOnceWritten(dir_.path() + "/opened", expected.size());
  }
  // The grid's rows, column `column`.
  QStringList Column(int column) {
    QStringList values;
    // Reads through the grid's model, so the same helper serves the table and the search result.
    // Column 0 is the name, 1 the address.
    auto* model = Tab().WmDBGrid->Model();
    for (int row = 0; row < model->rowCount(); ++row) values.append(model->index(row, column).data().toString());
    return values;
  }
  // Answers the next webmark dialog: types into the four edits (null: leave) and clicks `button`.
  void FillDialog(const QStringList& texts, const char* button, std::function<void()> between = {}) {
    // Captures by value because the handler runs after this function has returned. The button name
    // is copied as a pointer, so it has to outlive the dialog; the callers pass literals.
    script_->OnModal([=](QDialog& dialog) {
      auto& form = dynamic_cast<TWmEntryForm&>(dialog);
      const QList<QLineEdit*> edits{form.WmEntEditName, form.WmEntEditAddress, form.WmEntEditCategory,
                                    form.WmEntEditNotes};
      // The texts follow the order of the edits above; a list shorter than four leaves the
      // remaining edits as they are.
      for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].isNull()) continue;
        edits[i]->selectAll();
        QTest::keyClicks(edits[i], texts[i]);
      }
      if (between) between();
      dialog.findChild<QPushButton*>(button)->click();
      return dialog.result();
    });
  }
  // The click toggles the check box, so search must be off beforehand; a second call without
  // switching it off would end the search instead.
  void Search(const QString& text) {
    Tab().WmCheckBoxSearch->click();
    Tab().WmEditSearch->setText(text);
    QTest::keyClick(Tab().WmEditSearch, Qt::Key_Return);
  }
};

}  // namespace

TEST_F(WebmarksTest, AddEditAndCancelReachTheTable) {
  Start();
  EXPECT_EQ(Tab().WmComboBoxSort->currentText(), "Category");
  // OK with no address is refused; the dialog stays until the address is typed.
  script_->AnswerMessage(mrOk);
  script_->OnModal([this](QDialog& dialog) {
    auto& form = dynamic_cast<TWmEntryForm&>(dialog);
    QTest::keyClicks(form.WmEntEditName, "Kernel");
    form.WmEntBtnOK->click();
    EXPECT_EQ(script_->Messages().value(0), "Address (URL) must have a value!");
    // An edit reports focus only in an active window, so the check gives way where the desktop did
    // not activate the dialog.
    EXPECT_TRUE(form.WmEntEditAddress->hasFocus() || !form.isActiveWindow());
    QTest::keyClicks(form.WmEntEditAddress, "www.kernel.org");
    // Enter moves on and never presses OK.
    QTest::keyClick(&form, Qt::Key_Return);
    // Zero means the dialog has not been accepted, so Enter did not act as OK.
    EXPECT_EQ(form.result(), 0);
    QTest::keyClicks(form.WmEntEditCategory, "os");
    form.WmEntBtnOK->click();
    return form.result();
  });
  Tab().WmBtnAdd->click();
  // sqlite3 separates columns with a bar; nothing after the last one means that no notes were
  // stored.
  EXPECT_EQ(Sql("SELECT Name, URL, Category, Notes FROM webmarks"), "Kernel|www.kernel.org|os|\n");

  // The null strings leave name and address as the dialog loaded them, which shows that an edit
  // keeps the fields the user did not touch.
  FillDialog({QString(), QString(), "linux", "the kernel"}, "WmEntBtnOK");
  Tab().WmBtnEdit->click();
  EXPECT_EQ(Sql("SELECT Name, URL, Category, Notes FROM webmarks"), "Kernel|www.kernel.org|linux|the kernel\n");

  FillDialog({"Dropped", "www.dropped.org"}, "WmEntBtnCancel");
  Tab().WmBtnAdd->click();
  // A dialog closed by its window's own button drops the change too.
  script_->OnModal([](QDialog& dialog) {
    QTest::keyClicks(dynamic_cast<TWmEntryForm&>(dialog).WmEntEditAddress, "www.closed.org");
    dialog.reject();
    return dialog.result();
  });
  Tab().WmBtnAdd->click();
  EXPECT_EQ(Sql("SELECT count(*) FROM webmarks"), "1\n");
  // A cancelled add must not leave the table in insert state.
  EXPECT_EQ(Table().State(), kw::db::TDataSetState::dsBrowse);
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

TEST_F(WebmarksTest, DeleteAsksNamingTheAddress) {
  Start();
  script_->AnswerMessage(mrOk);
  // The table is still empty, so the tab gives a message instead of asking about a row that does
  // not exist.
  Tab().WmBtnDeleteClick();
  EXPECT_EQ(script_->Messages(), QStringList{"No entry to delete!"});
  Seed();
  // sqlite3 added the rows from another process after the table was opened, so the table has to
  // read them again.
  Table().Refresh();
  // Item 0 sorts by name, as the column below shows.
  Tab().WmComboBoxSort->setCurrentIndex(0);
  Tab().WmComboBoxSortChange();
  EXPECT_EQ(Column(0), (QStringList{"Archive", "Debian", "Paper", "Zed"}));
  Table().First();
  script_->AnswerMessage(mrNo);
  // The Delete key asks the same question as the button. After No the row stays current, so the
  // button below acts on Archive again.
  QTest::keyClick(Tab().WmDBGrid, Qt::Key_Delete);
  EXPECT_EQ(script_->Messages().value(1), "Are you sure you want to delete\r\nftp.gnu.org ?");
  script_->AnswerMessage(mrYes);
  Tab().WmBtnDelete->click();
  EXPECT_EQ(Sql("SELECT Name FROM webmarks ORDER BY Name"), "Debian\nPaper\nZed\n");
  EXPECT_EQ(Column(0), (QStringList{"Debian", "Paper", "Zed"}));
  Tab().WmComboBoxSort->setCurrentIndex(1);
  Tab().WmComboBoxSortChange();
  EXPECT_EQ(Column(1), (QStringList{"http://zed.example", "https://news.example.com", "www.debian.org"}));
}

TEST_F(WebmarksTest, OpensTheAddressWithAndWithoutProxy) {
  Seed();
  Start();
  Table().First();  // category order: files, misc, news, os
  Tab().WmDBGridDblClick();
  EXPECT_EQ(Opened("ftp://ftp.gnu.org\n"), "ftp://ftp.gnu.org\n");
  // The proxy counts as soon as it stands in the edit field, without leaving the box first.
  Tab().CmBxProxy->setEditText("http://cache:3128/");
  Table().Next();
  emit Tab().WmDBGrid->doubleClicked(Tab().WmDBGrid->Model()->index(1, 0));
  // The script's file grows by one line per address, so the expected text holds both.
  EXPECT_EQ(Opened("ftp://ftp.gnu.org\nhttp://cache:3128/http://zed.example\n"), "ftp://ftp.gnu.org\nhttp://cache:3128/http://zed.example\n");
  EXPECT_TRUE(script_->Messages().isEmpty());
  // The variable is changed while the program runs and must take effect at the next opening. No
  // such program exists, so the message names the full address, proxy included.
  qputenv("KW_OPEN_PROGRAM", (dir_.path() + "/no-browser").toUtf8());
  Tab().WmDBGridDblClick();
  EXPECT_EQ(script_->Messages(), QStringList{"Cannot open the address\r\n\"http://cache:3128/http://zed.example\""});
}

TEST_F(WebmarksTest, SearchViewActsOnTheFoundRow) {
  Seed();
  Start();
  // Debian does not match the search, so any action that used the table's row instead of the found
  // one would show up below.
  Table().Last();  // "os": Debian, the table's current row behind the search
  Tab().WmCheckBoxSearch->click();
  // Adding, printing and sorting work on the table and are switched off while the grid shows found
  // rows.
  EXPECT_FALSE(Tab().WmBtnAdd->isEnabled());
  EXPECT_FALSE(Tab().WmBtnPrint->isEnabled());
  EXPECT_FALSE(Tab().WmComboBoxSort->isEnabled());
  EXPECT_TRUE(Tab().WmBtnSearch->isEnabled());
  script_->AnswerMessage(mrOk);
  Tab().WmBtnSearchClick();
  EXPECT_EQ(script_->Messages(), QStringList{"Must enter something to search for!"});
  Tab().WmEditSearch->setText("news");
  QTest::keyClick(Tab().WmEditSearch, Qt::Key_Return);
  EXPECT_EQ(Column(0), (QStringList{"Archive", "Paper"}));  // in notes, address and category, any case

  // Moves to Paper, the second row found. The search has its own cursor, apart from the table's.
  DataMod->WmQuery.Last();
  Tab().WmDBGridDblClick();
  EXPECT_EQ(Opened("https://news.example.com\n"), "https://news.example.com\n");
  script_->AnswerMessage(mrYes);
  QTest::keyClick(Tab().WmDBGrid, Qt::Key_Delete);
  EXPECT_EQ(script_->Messages().value(1), "Are you sure you want to delete\r\nhttps://news.example.com ?");
  // Paper is gone from the table itself, while Debian, the table's current row, is still there.
  EXPECT_EQ(Sql("SELECT Name FROM webmarks ORDER BY Name"), "Archive\nDebian\nZed\n");
  EXPECT_EQ(Column(0), QStringList{"Archive"});

  Tab().WmEditSearch->setText("nowhere");
  Tab().WmBtnSearchClick();
  QTest::keyClick(Tab().WmDBGrid, Qt::Key_Delete);
  Tab().WmDBGridDblClick();
  // With nothing found, Delete and double-click do nothing: the two messages are still the empty
  // search and the one deletion question.
  EXPECT_EQ(script_->Messages().size(), 2);
  EXPECT_EQ(Sql("SELECT count(*) FROM webmarks"), "3\n");
  EXPECT_EQ(Opened("https://news.example.com\n"), "https://news.example.com\n");

  Tab().WmCheckBoxSearch->click();
  EXPECT_TRUE(Tab().WmEditSearch->text().isEmpty());
  EXPECT_FALSE(Tab().WmEditSearch->isEnabled());
  // Leaving the search brings the table back in category order, files, misc, os, now without
  // Paper.
  EXPECT_EQ(Column(0), (QStringList{"Archive", "Zed", "Debian"}));
  EXPECT_TRUE(script_->Unexpected().isEmpty());
}

TEST_F(WebmarksTest, SearchedPercentAndUnderscoreAreLetters) {
  Seed();
  Sql("INSERT INTO webmarks (Name, URL) VALUES ('Sale 50% off', 'shop.example'), ('Snake', 'snake_case.example');");
  Start();
  // As LIKE wildcards these would find too much: "%" and "_" would match each row, and "e_c" would
  // also find Paper through the "e.c" in "example.com".
  for (const auto& [text, found] : {std::pair{"%", QStringList{"Sale 50% off"}}, {"_", QStringList{"Snake"}},
                                    {"0%", QStringList{"Sale 50% off"}}, {"e_c", QStringList{"Snake"}}}) {
    Search(text);
    EXPECT_EQ(Column(0), found) << text;
    // Ends the search, so that the next round's click switches it on again.
    Tab().WmCheckBoxSearch->click();
  }
}

TEST_F(WebmarksTest, TrayAddDuringASearchAddsANewWebmark) {
  Seed();
  Start();
  // Puts the grid on found rows, the state in which the tab's own Add button is disabled.
  Search("news");
  FillDialog({"Kernel", "www.kernel.org", "os"}, "WmEntBtnOK");
  DataMod->Tray->AddaNewWebMark1->trigger();
  QApplication::processEvents();  // the tray's items run from the event loop
  // The four old rows are unchanged and Kernel is a fifth, so the entry did not overwrite a found
  // row.
  EXPECT_EQ(Sql("SELECT Name, URL FROM webmarks ORDER BY Name"),
            "Archive|ftp.gnu.org\nDebian|www.debian.org\nKernel|www.kernel.org\nPaper|https://news.example.com\n"
            "Zed|http://zed.example\n");
  // Adding from the tray ends the search, which also enables the tab's Add button again.
  EXPECT_FALSE(Tab().WmCheckBoxSearch->isChecked());
  EXPECT_TRUE(Tab().WmBtnAdd->isEnabled());
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

TEST_F(WebmarksTest, ProxyListIsReadSortedAndWrittenWhole) {
  // Written out of order, so that the sorted list below cannot come from the file's own order.
  kw::test::WriteFile(app_ + "proxies.txt", "http://b.proxy:80/\r\nhttp://a.proxy:8080/\r\n");
  Start();
  QComboBox* proxies = Tab().CmBxProxy;
  EXPECT_EQ(Tab().Proxies(), (QStringList{"http://a.proxy:8080/", "http://b.proxy:80/"}));
  EXPECT_EQ(proxies->currentText(), "http://a.proxy:8080/");

  // Differs from the loaded entry in case alone. Leaving the box must add nothing, and the delete
  // button must still find the entry.
  proxies->setEditText("HTTP://B.PROXY:80/");
  Tab().CmBxProxyExit();
  EXPECT_EQ(Tab().Proxies().size(), 2);  // a different case adds nothing
  Tab().BtnDelProxyClick();
  EXPECT_EQ(Tab().Proxies(), QStringList{"http://a.proxy:8080/"});
  EXPECT_EQ(proxies->currentText(), "HTTP://B.PROXY:80/");
  // An empty text is an entry like any other: the first round adds it and the second finds it
  // present, so the list below holds it once.
  for (int i = 0; i < 2; ++i) {
    proxies->setEditText(QString());
    Tab().CmBxProxyExit();
  }
  proxies->setEditText("http://c.proxy/");
  Tab().CmBxProxyExit();
  // A pasted line break is no part of the item: it would split it in two in the file.
  proxies->setEditText("http://d.proxy/\nx");
  Tab().CmBxProxyExit();
  EXPECT_EQ(proxies->currentText(), "http://d.proxy/ x");
  EXPECT_EQ(Tab().Proxies(), (QStringList{"", "http://a.proxy:8080/", "http://c.proxy/", "http://d.proxy/ x"}));

  ASSERT_TRUE(MnForm->close());
  // The empty entry is sorted first and becomes the bare line break at the top. Each entry ends in
  // CR LF.
  EXPECT_EQ(kw::test::ReadFile(app_ + "proxies.txt"),
            "\r\nhttp://a.proxy:8080/\r\nhttp://c.proxy/\r\nhttp://d.proxy/ x\r\n");
}

TEST_F(WebmarksTest, DeletedProxyStaysDeletedWhenTheUserClicksOn) {
  kw::test::WriteFile(app_ + "proxies.txt", "http://a.proxy:8080/\r\nhttp://b.proxy:80/\r\n");
  Seed();
  Start();
  MnForm->MnPageControl->SetActivePage(MnForm->WmTabSheet);
  // Leaving the box is what adds a typed proxy, and focus moves between widgets just in an active
  // window with this page in front.
  QApplication::setActiveWindow(MnForm);
  QComboBox* proxies = Tab().CmBxProxy;
  QTest::mouseClick(proxies->lineEdit(), Qt::LeftButton);
  ASSERT_TRUE(proxies->hasFocus());
  // Selects b.proxy, so the entry deleted is not the one preselected at the start.
  proxies->setCurrentIndex(1);
  QTest::mouseClick(Tab().BtnDelProxy, Qt::LeftButton);
  EXPECT_EQ(Tab().Proxies(), QStringList{"http://a.proxy:8080/"});
  EXPECT_EQ(proxies->currentText(), "http://b.proxy:80/");  // the text stays in the edit field
  // The click takes the focus from the box, which still shows the deleted address; without care
  // for that text, it would be added again.
  QTest::mouseClick(Tab().WmDBGrid->viewport(), Qt::LeftButton);
  EXPECT_EQ(Tab().Proxies(), QStringList{"http://a.proxy:8080/"});
  // Coming back to the box and leaving it again does not bring the entry back, nor is it used.
  QTest::mouseClick(proxies->lineEdit(), Qt::LeftButton);
  ASSERT_TRUE(proxies->hasFocus());
  QTest::mouseClick(Tab().WmDBGrid->viewport(), Qt::LeftButton);
  EXPECT_EQ(Tab().Proxies(), QStringList{"http://a.proxy:8080/"});
  Table().First();
  Tab().WmDBGridDblClick();
  // No proxy stands in front, although the deleted one is still visible in the edit field.
  EXPECT_EQ(Opened("ftp://ftp.gnu.org\n"), "ftp://ftp.gnu.org\n");
  ASSERT_TRUE(MnForm->close());
  EXPECT_EQ(kw::test::ReadFile(app_ + "proxies.txt"), "http://a.proxy:8080/\r\n");
}

TEST_F(WebmarksTest, TypingADeletedProxyAgainAddsIt) {
  kw::test::WriteFile(app_ + "proxies.txt", "http://a.proxy:8080/\r\n");
  Start();
  MnForm->MnPageControl->SetActivePage(MnForm->WmTabSheet);
  QApplication::setActiveWindow(MnForm);
  QComboBox* proxies = Tab().CmBxProxy;
  QTest::mouseClick(proxies->lineEdit(), Qt::LeftButton);
  // Deletes the one entry; its text stays in the field for the typing below.
  QTest::mouseClick(Tab().BtnDelProxy, Qt::LeftButton);
  EXPECT_TRUE(Tab().Proxies().isEmpty());
  QTest::mouseClick(proxies->lineEdit(), Qt::LeftButton);
  // Removes the final slash and types it again, which leaves the text as it was. The typing is
  // what makes it a new entry, in contrast to merely leaving the box.
  QTest::keyClick(proxies->lineEdit(), Qt::Key_End);
  QTest::keyClick(proxies->lineEdit(), Qt::Key_Backspace);
  QTest::keyClicks(proxies->lineEdit(), "/");
  QTest::mouseClick(Tab().WmDBGrid->viewport(), Qt::LeftButton);
  EXPECT_EQ(Tab().Proxies(), QStringList{"http://a.proxy:8080/"});
}

TEST_F(WebmarksTest, NoProxyFileGivesAnEmptyList) {
  Start();
  // A missing proxies.txt is no error and gives the same empty list as an empty file.
  EXPECT_TRUE(Tab().Proxies().isEmpty());
  EXPECT_TRUE(Tab().CmBxProxy->currentText().isEmpty());
}

TEST_F(WebmarksTest, EmptyProxyFileGivesNoEntriesAndAnEmptyLineOne) {
  kw::test::WriteFile(app_ + "proxies.txt", "");
  Start();
  EXPECT_TRUE(Tab().Proxies().isEmpty());
  ASSERT_TRUE(MnForm->close());
  // An empty list is written as an empty file, not as one blank line, which would come back as an
  // entry.
  EXPECT_EQ(kw::test::ReadFile(app_ + "proxies.txt"), "");
  // The list is read at the start, so the second file needs a new run.
  Stop();
  kw::test::WriteFile(app_ + "proxies.txt", "\r\n");
  Start();
  EXPECT_EQ(Tab().Proxies(), QStringList{""});
}

// Letters beyond the ANSI code page are written in UTF-8; a UTF-8 file stays UTF-8 and an ANSI
// file stays ANSI while it can.
TEST_F(WebmarksTest, ProxiesKeepEveryLetter) {
  const struct {
    // The bytes on disk, the proxy typed (null for none), the list expected after loading, and the
    // bytes expected after closing. The first file is plain ASCII and must turn to UTF-8 for the
    // Greek letters. In the third, \xe9 and \xef are é and ï as single bytes, and the typed ï must
    // not change that encoding.
    QByteArray file;
    QString typed;
    QStringList loaded;
    QByteArray written;
  } cases[] = {
      {"http://a.proxy/\r\n", "http://παράδειγμα.gr:8080/",
       {"http://a.proxy/"},
       "http://a.proxy/\r\nhttp://παράδειγμα.gr:8080/\r\n"},
      {"http://café.example:80/\r\n", {}, {"http://café.example:80/"}, "http://café.example:80/\r\n"},
      {"http://caf\xe9.example:80/\r\n", "http://naïve.example/", {"http://café.example:80/"},
       "http://caf\xe9.example:80/\r\nhttp://na\xefve.example/\r\n"},
  };
  for (const auto& c : cases) {
    kw::test::WriteFile(app_ + "proxies.txt", c.file);
    Start();
    EXPECT_EQ(Tab().Proxies(), c.loaded);
    // Leaving the box with an empty text would add an empty entry, so a row without typed text
    // skips this step.
    if (!c.typed.isEmpty()) {
      Tab().CmBxProxy->setEditText(c.typed);
      Tab().CmBxProxyExit();
    }
    ASSERT_TRUE(MnForm->close());
    EXPECT_EQ(kw::test::ReadFile(app_ + "proxies.txt"), c.written) << c.file.toStdString();
    // Ends the run, so that the next row's Start loads its own file.
    Stop();
  }
}

TEST_F(WebmarksTest, GridTitlesAndSortItemsFollowTheLanguage) {
  Start();
  // Item 0 is Dutch, as the expected texts show. Titles and sort items must change in the running
  // program, without a restart.
  MnForm->MnComboBoxLang->setCurrentIndex(0);
  MnForm->MnComboBoxLangChange();
  EXPECT_EQ(Tab().WmDBGrid->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Adres (URL)");
  EXPECT_EQ(Tab().WmDBGrid->Model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Notities");
  // The same sort order stays selected under its translated name.
  EXPECT_EQ(Tab().WmComboBoxSort->currentText(), "Categorie");
}
