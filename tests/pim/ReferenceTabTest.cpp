/*
 * Drives the reference tab through its widgets and checks the outcome twice, in those widgets and
 * in the rows sqlite3 reads back from the database file. Documents and the settings record share
 * one table object, so nearly each test ends by checking that the filter is back on the settings
 * record. Dialogs and message answers are queued on script_ before the click that needs them,
 * because that click returns after the dialog has closed. Rows put in with Sql before Start are
 * there when the program first reads the table.
 */
#include "pim/ReferenceTab.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controls/ExtPage.h"
#include "pim/RefDocFileForm.h"
#include "pim/RefDocForm.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/dbctrls/DBRichEdit.h"
#include "tests/pim/PimFixture.h"
#include "words/kwRich.h"

using kw::ui::mrCancel;
using kw::ui::mrOk;
using kw::ui::mrYes;

namespace {

class ReferenceTest : public PimTest {
 protected:
  // Covers the cases the tests need: one RTF document, plain ones, a euro sign, a quote in a name,
  // and names in neither sorted order nor one letter case. The doubled quotes are SQL's way to
  // write one quote.
  void Seed() {
    Sql("INSERT INTO refdocs VALUES ('Zeta', '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Last letter}'),"
        "('alpha', 'plain alpha text €'), ('O''Brien''s notes', 'Irish notes'), ('Beta', 'Beta body');");
  }
  TReferenceTab& Tab() { return *MnForm->Reference; }
  kw::db::TTable& Table() { return DataMod->RefDocTbl; }
  // The filter text alone would not show that the cursor moved, so the current row is read as
  // well.
  void ExpectSettingsFilter() {
    EXPECT_EQ(Table().Filter(), "RecordName = 'SetupRecord'");
    EXPECT_TRUE(Table().Filtered());
    EXPECT_EQ(Table().FieldByName("RecordName").AsString(), "SetupRecord");
  }
  // Shows the document `name` and returns the viewer's name and text.
  QStringList Display(const QString& name) {
    Tab().RfCmBxDocs->setCurrentText(name);
    QStringList shown;
    // The handler runs inside the click below, so capturing the local by reference holds. If no
    // dialog opens, the list stays empty and the caller's comparison fails.
    script_->OnModal([&](QDialog& dialog) {
      auto& viewer = dynamic_cast<TRefDocForm&>(dialog);
      shown = QStringList{viewer.DBText1->text(), viewer.DBRicheditRefDoc->Text()};
      viewer.BtnExit->click();
      return viewer.result();
    });
    Tab().RfBtnDocSrch->click();
    return shown;
  }
  // Runs the maintenance window with `walk`.
  void Maintain(std::function<void(TRefDocFileForm&)> walk) {
    script_->OnModal([walk](QDialog& dialog) {
      walk(dynamic_cast<TRefDocFileForm&>(dialog));
      // A walk may end with the window still open; rejecting it here lets the click return. With
      // an edit pending this is also what brings up the question about saving.
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
    Tab().BtnRefDocFile->click();
  }
};

}  // namespace

TEST_F(ReferenceTest, ListsTheDocumentsSortedAndDisplaysThem) {
  Seed();
  Sql(QString::fromUtf8("INSERT INTO refdocs VALUES ('Ärzte', 'doctors');"));
  Start();
  // An accented name stands with its base letter, not after Z.
  EXPECT_EQ(Tab().DocumentNames(), (QStringList{"alpha", QString::fromUtf8("Ärzte"), "Beta", "O'Brien's notes", "Zeta"}));
  // The first name in sorted order is preselected, although Zeta was inserted first.
  EXPECT_EQ(Tab().RfCmBxDocs->currentText(), "alpha");
  ExpectSettingsFilter();
  EXPECT_TRUE(Tab().BtnSysInfo->isEnabled());
  EXPECT_TRUE(Tab().BtnViewRecvFaxes->isEnabled());

  // Zeta is stored as RTF source, and the viewer must give its text without the markup.
  EXPECT_EQ(Display("Zeta"), (QStringList{"Zeta", "Last letter"}));
  ExpectSettingsFilter();
  EXPECT_EQ(Display("alpha"), (QStringList{"alpha", "plain alpha text €"}));
  // A quote in the name is part of the name, never of the filter.
  EXPECT_EQ(Display("O'Brien's notes"), (QStringList{"O'Brien's notes", "Irish notes"}));
  ExpectSettingsFilter();
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

TEST_F(ReferenceTest, CopyStartsANewDocumentInTheSettingsFont) {
  Seed();
  Start();
  // Puts text on the word processor's first page, so the copy has to open a second one instead of
  // filling this one.
  MnForm->Words->RichEdit->SetSelText("an open letter");
  SettingsMemo->Update([](TSettingsLines& lines) {
    lines.SetLine(4, "DejaVu Sans");
    lines.SetLine(5, "14");
  });
  // Starts from the reference page, so that the later check for the word processor page proves a
  // switch.
  MnForm->MnPageControl->SetActivePage(MnForm->RfTabSheet);
  Tab().RfCmBxDocs->setCurrentText("Beta");
  script_->OnModal([](QDialog& dialog) {
    dynamic_cast<TRefDocForm&>(dialog).BtnCopy->click();
    return dialog.result();
  });
  Tab().RfBtnDocSrch->click();
  EXPECT_EQ(MnForm->MnPageControl->ActivePage(), MnForm->WpTabSheet);
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 2);
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "Beta body");
  EXPECT_EQ(MnForm->Words->RichEdit->Font().family(), "DejaVu Sans");
  EXPECT_EQ(MnForm->Words->RichEdit->Font().pointSize(), 14);
  ExpectSettingsFilter();
}

TEST_F(ReferenceTest, MaintenanceAddsEditsAndDeletesDocuments) {
  Seed();
  Start();
  script_->AnswerMessage(mrOk);  // the plain message needs no answer
  Maintain([this](TRefDocFileForm& form) {
    // Maintenance turns the filter round: each document is within reach and the settings record is
    // hidden.
    EXPECT_EQ(Table().Filter(), "RecordName <> 'SetupRecord'");
    EXPECT_FALSE(form.BtnOK->isEnabled());
    EXPECT_TRUE(form.DBEdit1->isReadOnly());
    form.BtnAdd->click();
    EXPECT_TRUE(form.BtnOK->isEnabled());
    EXPECT_FALSE(form.BtnAdd->isEnabled());
    // A refused OK keeps the new record open, so the typing below goes on in the same record.
    form.BtnOK->click();  // no name
    QTest::keyClicks(form.DBEdit1, "Beta");
    QTest::keyClicks(form.DBRichedit1, "Second");
    // keyClicks sends one-byte characters, which cannot carry the euro sign, so this part is
    // inserted directly.
    form.DBRichedit1->insertPlainText(" bèta €");
    form.BtnOK->click();  // a name in use
    EXPECT_TRUE(form.BtnCancel->isEnabled());
    // Selecting first makes the typed name replace "Beta"; otherwise it would be joined to the
    // refused name.
    form.DBEdit1->selectAll();
    QTest::keyClicks(form.DBEdit1, "Gamma");
    form.BtnOK->click();
    EXPECT_TRUE(form.BtnAdd->isEnabled());
    EXPECT_TRUE(form.DBRichedit1->ReadOnly());
  });
  EXPECT_EQ(script_->Messages(),
            (QStringList{"Must enter a Document Name", "There is already a document with the name \"Beta\""}));
  EXPECT_EQ(Tab().DocumentNames(), (QStringList{"alpha", "Beta", "Gamma", "O'Brien's notes", "Zeta"}));
  // Text typed in the editor is stored as RTF, even without formatting.
  EXPECT_TRUE(Sql("SELECT Memo1 FROM refdocs WHERE RecordName = 'Gamma'").startsWith("{\\rtf"));
  EXPECT_EQ(Display("Gamma"), (QStringList{"Gamma", "Second bèta €"}));
  // The refused name must not have left a second Beta behind.
  EXPECT_EQ(Sql("SELECT count(*) FROM refdocs WHERE RecordName = 'Beta'"), "1\n");
  ExpectSettingsFilter();

  // Rename Zeta; delete Beta; an edit left open when the window closes is dropped when the user says so.
  script_->AnswerMessage(mrYes);
  // Answers are used in the order queued: Yes confirms the deletion, No drops the edit left open
  // at the end.
  script_->AnswerMessage(kw::ui::mrNo);
  Maintain([this](TRefDocFileForm& form) {
    // Moving the table also moves the form, whose fields show the current row. A failed ASSERT
    // leaves just this lambda, and Maintain then closes the window.
    ASSERT_TRUE(Table().Locate("RecordName", "Zeta"));
    form.BtnEdit->click();
    form.DBEdit1->selectAll();
    QTest::keyClicks(form.DBEdit1, "Omega");
    form.BtnOK->click();
    ASSERT_TRUE(Table().Locate("RecordName", "Beta"));
    form.BtnDelete->click();
    // First lands on Omega, as the question below shows, and not on alpha, which heads the sorted
    // list.
    form.DBNavigator1->BtnClick(kw::dbctrls::nbFirst);
    form.BtnEdit->click();
    QTest::keyClicks(form.DBRichedit1, "lost ");
  });
  // Messages add up over the whole test. The first visit left two, so this one has index 2;
  // value() gives an empty string if it is absent.
  EXPECT_EQ(script_->Messages().value(2), "Are you sure you want to delete \r\nBeta ?") << script_->Log().join("; ").toStdString();
  EXPECT_EQ(script_->Messages().value(3), "Omega has been changed.\r\nDo you want to save the changes?");
  EXPECT_EQ(Tab().DocumentNames(), (QStringList{"alpha", "Gamma", "O'Brien's notes", "Omega"}));
  // SQLite compares bytes here, so capitals come before small letters and alpha is last, unlike in
  // the tab's list.
  EXPECT_EQ(Sql("SELECT RecordName FROM refdocs WHERE RecordName <> 'SetupRecord' ORDER BY RecordName"),
            "Gamma\nO'Brien's notes\nOmega\nalpha\n");
  // A plain document that was not edited stays plain; it is not rewritten as RTF.
  EXPECT_EQ(Sql("SELECT Memo1 FROM refdocs WHERE RecordName = 'alpha'"), "plain alpha text €\n");
  EXPECT_FALSE(Sql("SELECT Memo1 FROM refdocs WHERE RecordName = 'Omega'").contains("lost"));
  EXPECT_EQ(Table().State(), kw::db::TDataSetState::dsBrowse);
  ExpectSettingsFilter();
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

namespace {

// Closing the maintenance window while a document is typed and not yet accepted asks first.
struct PendingClose {
  const char* name;
  int answer;      // to "... has been changed. Do you want to save the changes?"
  bool saved;      // the document is in the table afterwards
  bool stillOpen;  // the window stays open with the text as typed
};

// Adds the parameter through WithParamInterface, since ReferenceTest already brings the test base
// class.
class ReferencePendingTest : public ReferenceTest, public testing::WithParamInterface<PendingClose> {};

// Types `text` key by key, letters outside ASCII included.
void TypeKeys(QWidget* widget, const QString& text) {
  // Going by code points keeps the cake emoji, two UTF-16 units, in one key event. The event's
  // text carries the letter, as no key code fits it.
  for (const char32_t letter : text.toUcs4())
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&letter, 1), Qt::NoModifier);
}

TEST_P(ReferencePendingTest, ClosingWithATypedDocumentAsksFirst) {
  Start();
  const PendingClose row = GetParam();
  script_->AnswerMessage(row.answer);
  bool stillOpen = false;
  QString text;
  Maintain([&](TRefDocFileForm& form) {
    form.BtnAdd->click();
    TypeKeys(form.DBEdit1, "Přání");
    TypeKeys(form.DBRichedit1, "Všechno nejlepší 🎂");
    form.BtnExit->click();
    // Window state and text are read here, while the form is still alive.
    stillOpen = form.isVisible();
    text = form.DBRichedit1->Text();
    // Drops the record, so that the reject in Maintain raises no second question, for which no
    // answer is queued.
    if (stillOpen) form.BtnCancel->click();
  });
  EXPECT_EQ(script_->Messages(), QStringList{"Přání has been changed.\r\nDo you want to save the changes?"});
  EXPECT_EQ(stillOpen, row.stillOpen);
  // The text matters just for the Cancel answer, where nothing typed may be lost.
  if (row.stillOpen) EXPECT_EQ(text, "Všechno nejlepší 🎂");
  EXPECT_EQ(Sql("SELECT count(*) FROM refdocs WHERE RecordName = 'Přání'"), row.saved ? "1\n" : "0\n");
  EXPECT_EQ(Tab().DocumentNames().contains("Přání"), row.saved);
  ExpectSettingsFilter();
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, ReferencePendingTest,
                         testing::Values(PendingClose{"YesSavesAndCloses", mrYes, true, false},
                                         PendingClose{"NoDropsAndCloses", kw::ui::mrNo, false, false},
                                         PendingClose{"CancelKeepsEditing", mrCancel, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing typed: nothing to ask about.
TEST_F(ReferenceTest, ClosingAnUntouchedNewDocumentAsksNothing) {
  Start();
  Maintain([](TRefDocFileForm& form) {
    form.BtnAdd->click();
    form.BtnExit->click();
  });
  EXPECT_TRUE(script_->Log().filter("message").isEmpty()) << script_->Log().join("; ").toStdString();
  // The one row left is the settings record; the untouched new document was not stored.
  EXPECT_EQ(Sql("SELECT count(*) FROM refdocs"), "1\n");
}

// Names that differ only in case are two documents; renaming or deleting one leaves the other listed.
TEST_F(ReferenceTest, NamesDifferingInCaseStayApartInTheList) {
  Sql("INSERT INTO refdocs VALUES ('Memo', 'upper'), ('memo', 'lower'), ('Notes', 'N'), ('notes', 'n');");
  Start();
  script_->AnswerMessage(mrYes);
  Maintain([this](TRefDocFileForm& form) {
    ASSERT_TRUE(Table().Locate("RecordName", "memo"));
    // Proves that Locate matched the case: 'Memo' holds "upper", so landing there would fail.
    ASSERT_EQ(Table().FieldByName("Memo1").AsString(), "lower");
    form.BtnEdit->click();
    form.DBEdit1->selectAll();
    // MEMO differs from the existing Memo in case alone and must not be refused as a name in use.
    QTest::keyClicks(form.DBEdit1, "MEMO");
    form.BtnOK->click();
    ASSERT_TRUE(Table().Locate("RecordName", "notes"));
    ASSERT_EQ(Table().FieldByName("Memo1").AsString(), "n");
    form.BtnDelete->click();
  });
  QStringList names = Tab().DocumentNames();
  // A case-sensitive sort fixes the order for the comparison: MEMO precedes Memo because 'E' sorts
  // before 'e'.
  names.sort(Qt::CaseSensitive);
  EXPECT_EQ(names, (QStringList{"MEMO", "Memo", "Notes"}));
  EXPECT_EQ(Display("Notes"), (QStringList{"Notes", "N"}));
  EXPECT_EQ(Display("Memo"), (QStringList{"Memo", "upper"}));
}

}  // namespace
