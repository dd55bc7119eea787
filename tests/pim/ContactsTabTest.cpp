#include "pim/ContactsTab.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDate>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "controls/DBVGrids.h"
#include "controls/ExtPage.h"
#include "mail/ui/EmailTab.h"
#include "pim/CbEntryForm.h"
#include "pim/CbNotesForm.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBGrid.h"
#include "tests/pim/PimFixture.h"

using kw::db::TDataSetState;
using kw::ui::mrCancel;
using kw::ui::mrOk;
using kw::ui::mrYes;

namespace {

class ContactsTest : public PimTest {
 protected:
  TContactsTab& Tab() { return *MnForm->Contacts; }
  kw::db::TTable& Contacts() { return DataMod->CbContTbl; }
  kw::db::TTable& Notes() { return DataMod->CbNotesTbl; }
  // All three tables must be back in dsBrowse after a dialog, whether it stored or dropped its
  // record: a table in insert or edit state still holds a pending record that belongs to a dialog
  // already closed.
  void ExpectBrowsing() {
    EXPECT_EQ(Contacts().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Notes().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(DataMod->RefDocTbl.State(), TDataSetState::dsBrowse);
  }
  void SetLines(std::initializer_list<std::pair<int, QString>> lines) {
    SettingsMemo->Update([&](TSettingsLines& memo) {
      for (const auto& [line, text] : lines) memo.SetLine(line, text);
    });
  }
  // Answers the next contact dialog: `fill` works on it, then OK (or the handler's own result).
  void ContactDialog(std::function<void(TCbEntryForm&)> fill) {
    // `fill` is captured by copy because the handler runs later, when a button opens the dialog
    // and this function has returned. The cast is to a reference, so a dialog of another type
    // throws std::bad_cast instead of being filled in.
    script_->OnModal([fill](QDialog& dialog) {
      auto& form = dynamic_cast<TCbEntryForm&>(dialog);
      fill(form);
      return form.result();
    });
  }
  static void Ok(TCbEntryForm& form) { form.CbEntBtnOk->click(); }
  // Sorted by number or by byte value, these contacts would not come out as Baker, Miller, nash,
  // Zorn: the numbers follow another order and 'nash' is lower case. Only contact 7 has a note.
  void Seed() {
    Sql("INSERT INTO contacts (RecordNumber, FirstName, LastName) VALUES (7, 'Anna', 'Miller'), (3, 'Tom', 'Baker'),"
        " (9, 'Eva', 'Zorn'), (4, 'Ned', 'nash');"
        "INSERT INTO cbnotes (RecordNumber, NoteDate, Notes) VALUES (7, '2024-03-01', 'Called about the order');");
  }
};

TEST_F(ContactsTest, NewContactsAreNumberedFromLine8AndEditingKeepsTheNumber) {
  Start();
  ContactDialog([](TCbEntryForm& f) {
    Type(f.EditFirstName, "Anna");
    Type(f.EditLastName, "Miller");
    Ok(f);
  });
  Tab().CbBtnAddClick();
  ContactDialog([](TCbEntryForm& f) {
    Type(f.EditLastName, "Baker");
    Type(f.EditEMailAddress, "tom@bake.example");
    Ok(f);
  });
  Tab().CbBtnAddClick();
  EXPECT_EQ(StoredLine(8), "2");
  ASSERT_TRUE(Contacts().Locate("LastName", "Miller"));
  ContactDialog([](TCbEntryForm& f) {
    EXPECT_EQ(f.EditFirstName->text(), "Anna");
    Type(f.EditCompanyName, "Acme Ltd");
    Ok(f);
  });
  Tab().CbBtnEditClick();
  EXPECT_EQ(Sql("SELECT RecordNumber, FirstName, LastName, CompanyName, EMailAddress FROM contacts ORDER BY 1"),
            "1|Anna|Miller|Acme Ltd|\n2||Baker||tom@bake.example\n");
  EXPECT_EQ(StoredLine(8), "2");
  ExpectBrowsing();
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Unexpected().join('\n').toStdString();
}

TEST_F(ContactsTest, EmptyLastNameIsRefusedAndCancelOrTheCloseBoxDropTheContact) {
  Start();
  script_->AnswerMessage(mrOk);
  ContactDialog([this](TCbEntryForm& f) {
    Type(f.EditFirstName, "Anna");
    Ok(f);
    EXPECT_EQ(f.result(), 0);  // still open
    EXPECT_EQ(script_->Messages(), QStringList{"Must enter a Last Name!"});
    f.CbEntBtnCancel->click();
  });
  Tab().CbBtnAddClick();
  // The close box runs neither button: the pending contact is dropped all the same.
  ContactDialog([](TCbEntryForm& f) {
    Type(f.EditLastName, "Closed");
    f.reject();
  });
  Tab().CbBtnAddClick();
  EXPECT_EQ(Sql("SELECT count(*) FROM contacts"), "0\n");
  EXPECT_EQ(StoredLine(8), "0");
  ExpectBrowsing();
}

TEST_F(ContactsTest, EditOnAnEmptyListStartsANumberedContact) {
  Start();
  SetLines({{8, "41"}});
  ContactDialog([](TCbEntryForm& f) {
    Type(f.EditLastName, "Zorn");
    Ok(f);
  });
  // There is no contact to edit, so the edit button has to insert one and number it as the add
  // button does.
  Tab().CbBtnEditClick();
  EXPECT_EQ(Sql("SELECT RecordNumber, LastName FROM contacts"), "42|Zorn\n");
  EXPECT_EQ(StoredLine(8), "42");
}

TEST_F(ContactsTest, ABadLine8StopsTheContactAndEveryTableEndsBrowsing) {
  Start();
  SetLines({{8, "x"}});
  ContactDialog([this](TCbEntryForm& f) {
    Type(f.EditLastName, "Zorn");
    // The handler is called directly rather than through click(): an exception must not travel
    // through Qt's signal and event code, and here it has to reach EXPECT_THROW.
    EXPECT_THROW(f.CbEntBtnOkClick(), std::exception);
    // The contact stays open in the dialog; the settings record is not left in edit state.
    EXPECT_EQ(Contacts().State(), TDataSetState::dsInsert);
    EXPECT_EQ(DataMod->RefDocTbl.State(), TDataSetState::dsBrowse);
    f.reject();
  });
  Tab().CbBtnAddClick();
  EXPECT_EQ(Sql("SELECT count(*) FROM contacts"), "0\n");
  EXPECT_EQ(StoredLine(8), "x");
  ExpectBrowsing();
}

TEST_F(ContactsTest, AContactWithNotesIsDeletedOnlyAfterItsNotes) {
  Seed();
  Start();
  ASSERT_TRUE(Contacts().Locate("LastName", "Miller"));
  Tab().CbBtnDeleteClick();
  EXPECT_EQ(script_->Messages(), QStringList{"Must delete notes for this contact first!"});

  // The cancelled question must leave the note in place. The Delete key in the notes grid asks the
  // same question as the delete button, and the text names the contact, not the note.
  script_->AnswerMessage(mrCancel);
  QTest::keyClick(Tab().CbDBGridNotes, Qt::Key_Delete);
  EXPECT_EQ(Sql("SELECT count(*) FROM cbnotes"), "1\n");
  script_->AnswerMessage(mrYes);
  Tab().CbBtnNoteDeleteClick();
  EXPECT_EQ(Sql("SELECT count(*) FROM cbnotes"), "0\n");
  script_->AnswerMessage(mrOk);
  Tab().CbBtnNoteDeleteClick();  // none left

  script_->AnswerMessage(mrYes);
  QTest::keyClick(Tab().CbDBGridContacts, Qt::Key_Delete);
  EXPECT_EQ(script_->Messages(),
            (QStringList{"Must delete notes for this contact first!",
                         "Are you sure you want to delete this Note for\r\nAnna Miller ?",
                         "Are you sure you want to delete this Note for\r\nAnna Miller ?",
                         "Must select a Note to delete!", "Are you sure you want to delete \r\nAnna Miller ?"}));
  // A plain ORDER BY compares bytes, where lower-case letters follow all capitals: 'nash' comes
  // after 'Zorn' here, unlike in the tab's own list.
  EXPECT_EQ(Sql("SELECT LastName FROM contacts ORDER BY LastName"), "Baker\nZorn\nnash\n");
  ExpectBrowsing();
  EXPECT_TRUE(script_->AllAnswered());
}

TEST_F(ContactsTest, NotesAreAddedAndEditedAsTheContactsHistory) {
  Seed();
  Start();
  ASSERT_TRUE(Contacts().Locate("LastName", "Miller"));
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  // For the "Nothing was entered!" message, which OK raises while the note is still empty; the
  // dialog must stay open so that the same visit can go on to store a text.
  script_->AnswerMessage(mrOk);
  script_->OnModal([&](QDialog& dialog) {
    auto& f = dynamic_cast<TCbNotesForm&>(dialog);
    EXPECT_EQ(f.windowTitle(), "  Add a new Note");
    EXPECT_EQ(f.CbNotesLabelName->text(), "Note for :  Anna Miller:");
    EXPECT_EQ(f.CbNotesEditDate->text(), today);
    f.CbNoteBtnOk->click();
    EXPECT_EQ(script_->Messages(), QStringList{"Nothing was entered!"});
    Type(f.CbNotesEditNote, "Sent the offer");
    f.CbNoteBtnOk->click();
    return f.result();
  });
  Tab().CbBtnAddNoteClick();
  ASSERT_TRUE(Notes().Locate("Notes", "Called about the order"));
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TCbNotesForm&>(dialog);
    EXPECT_EQ(f.windowTitle(), "  Edit this Note");
    EXPECT_EQ(f.CbNotesEditDate->text(), QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat));
    Type(f.CbNotesEditNote, "Called twice about the order");
    f.CbNoteBtnOk->click();
    return f.result();
  });
  // RecNo counts from 1 and model rows from 0, hence the minus one: the first record is row 0. The
  // signal is emitted directly and stands for a double click on the current note.
  emit Tab().CbDBGridNotes->doubleClicked(Tab().CbDBGridNotes->Model()->index(Notes().RecNo() - 1, 1));
  EXPECT_EQ(Sql("SELECT RecordNumber, NoteDate, Notes FROM cbnotes ORDER BY NoteNumber"),
            "7|2024-03-01|Called twice about the order\n7|" + QDate::currentDate().toString(Qt::ISODate).toUtf8() +
                "|Sent the offer\n");
  // A contact without notes has no note to edit.
  ASSERT_TRUE(Contacts().Locate("LastName", "Zorn"));
  Tab().BtnNoteEditClick();
  ExpectBrowsing();
  EXPECT_TRUE(script_->AllAnswered());
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Unexpected().join('\n').toStdString();
}

// A German user sees the note's date as German dates are written; editing the note keeps the
// stored date exact.
TEST_F(ContactsTest, NoteDatesShowInTheLocaleAndEditingKeepsTheStoredDate) {
  TDefaultLocale german("de_DE");
  Seed();
  Start();
  ASSERT_TRUE(Contacts().Locate("LastName", "Miller"));
  EXPECT_EQ(Tab().CbDBGridNotes->Model()->index(0, 0).data().toString(), "01.03.24");
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TCbNotesForm&>(dialog);
    EXPECT_EQ(f.CbNotesEditDate->text(), "01.03.24");
    Type(f.CbNotesEditNote, "Called again");
    f.CbNoteBtnOk->click();
    return f.result();
  });
  Tab().BtnNoteEditClick();
  // The dialog shows only two digits of the year. A date read back from "01.03.24" could land in
  // another century, so the stored 2024-03-01 has to come through unchanged.
  EXPECT_EQ(Sql("SELECT NoteDate, Notes FROM cbnotes"), "2024-03-01|Called again\n");
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Unexpected().join('\n').toStdString();
}

TEST_F(ContactsTest, LetterTabsGoToTheFirstLastNameAtOrAfterTheLetter) {
  Seed();
  Start();
  // The list opens in last-name order on its first contact.
  EXPECT_EQ(Contacts().FieldByName("LastName").AsString(), "Baker");
  // Tab 0 is 'A', so 'M' is index 12. Setting the index from code moves the table, and the
  // function returns the last name it stopped on.
  const auto lastNameAfter = [this](char letter) {
    Tab().TabCtlContacts->SetTabIndex(letter - 'A');
    return Contacts().FieldByName("LastName").AsString();
  };
  EXPECT_EQ(lastNameAfter('M'), "Miller");
  // 'N' finds the lower-case nash; 'O' has no name of its own and goes on to Zorn, the next one
  // after it.
  EXPECT_EQ(lastNameAfter('N'), "nash");
  EXPECT_EQ(lastNameAfter('O'), "Zorn");
  // Going back to 'A' from Zorn shows that the search covers the whole list and not only the
  // contacts after the current one.
  EXPECT_EQ(lastNameAfter('A'), "Baker");
}

// Names of several languages, stored before the suite kept sort keys: the list puts accented
// letters with their base letter, and a click on a letter tab reaches them.
TEST_F(ContactsTest, AccentedLastNamesStandUnderTheirLetterInTheListAndTheTabs) {
  Sql(QString::fromUtf8("INSERT INTO contacts (RecordNumber, LastName) VALUES (1, 'Zorn'), (2, 'Baker'), (3, 'Ärger'),"
                        " (4, 'Åberg'), (5, 'Émond'), (6, 'Öztürk'), (7, 'Čapek'), (8, 'Ostrowski'), (9, 'Иванов');"));
  Start();
  MnForm->MnPageControl->SetActivePage(MnForm->CbTabSheet);
  const QAbstractItemModel& list = *Tab().CbDBGridContacts->model();
  int lastNameColumn = -1;
  for (int c = 0; c < list.columnCount(); ++c)
    if (list.headerData(c, Qt::Horizontal).toString() == "Last Name") lastNameColumn = c;
  ASSERT_GE(lastNameColumn, 0);
  QStringList shown;
  for (int r = 0; r < list.rowCount(); ++r) shown << list.index(r, lastNameColumn).data().toString();
  // Accents are ignored when letters are compared: Åberg precedes Ärger because b comes before r,
  // and Ostrowski precedes Öztürk because s comes before z. The Cyrillic name follows the Latin
  // ones.
  EXPECT_EQ(shown, QString::fromUtf8("Åberg Ärger Baker Čapek Émond Ostrowski Öztürk Zorn Иванов").split(' '));

  const auto click = [this](char letter) {
    TExtTabControl& tabs = *Tab().TabCtlContacts;
    QTabBar* bar = tabs.findChild<QTabBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(letter - 'A').center());
    EXPECT_EQ(tabs.TabIndex(), letter - 'A');
    return Contacts().FieldByName("LastName").AsString();
  };
  EXPECT_EQ(click('C'), QString::fromUtf8("Čapek"));
  EXPECT_EQ(click('A'), QString::fromUtf8("Åberg"));
  EXPECT_EQ(click('E'), QString::fromUtf8("Émond"));
  // 'P' has no name, and neither have the letters up to 'Y', so the search runs on to Zorn; it
  // must not run past it to the Cyrillic name.
  EXPECT_EQ(click('P'), QString::fromUtf8("Zorn"));
  EXPECT_EQ(click('O'), QString::fromUtf8("Ostrowski"));
}

// The details beside the list: the nine fields of the contact the list stands on, in one column.
TEST_F(ContactsTest, TheDetailsGridShowsTheContactTheListStandsOn) {
  Seed();
  Sql("UPDATE contacts SET Address1 = LastName || ' Street', Notes = 'about ' || FirstName");
  Start();
  const QAbstractItemModel& details = *Tab().VDBGrid1->model();
  ASSERT_EQ(details.rowCount(), 9);
  ASSERT_EQ(details.columnCount(), 1);
  EXPECT_EQ(details.headerData(0, Qt::Vertical).toString(), "Address 1");
  EXPECT_EQ(details.index(0, 0).data().toString(), "Baker Street");
  Tab().TabCtlContacts->SetTabIndex('Z' - 'A');
  EXPECT_EQ(details.index(0, 0).data().toString(), "Zorn Street");
  EXPECT_EQ(details.index(8, 0).data().toString(), "about Eva");
  Tab().CbDBGridContacts->setCurrentIndex(Tab().CbDBGridContacts->model()->index(1, 0));
  EXPECT_EQ(details.index(0, 0).data().toString(), "Miller Street");
}

// An edit that changes only the accents or the case of a last name keeps the list, the details and
// the next dialogs on that contact.
TEST_F(ContactsTest, AnEditOfAccentsOrCaseStaysOnTheContactEdited) {
  Sql(QString::fromUtf8("INSERT INTO contacts (RecordNumber, FirstName, LastName, PhoneNumber) VALUES"
                        " (1, 'Al', 'Adams', '555-0101'), (2, 'Bo', 'Baker', '555-0102'), (3, 'Mia', 'Muller', '555-0103'),"
                        " (4, 'Ned', 'Nash', '555-0199'), (5, 'Oz', 'Owen', '555-0105');"));
  Start();
  MnForm->MnPageControl->SetActivePage(MnForm->CbTabSheet);
  const QAbstractItemModel& details = *Tab().VDBGrid1->model();
  const auto editTo = [this](const QString& lastName) {
    ContactDialog([lastName](TCbEntryForm& f) {
      // Typed as a keyboard with these letters types them: QTest's own helpers take ASCII only.
      f.EditLastName->selectAll();
      for (QChar c : lastName) {
        // The line edit inserts the text of the event, so the key code can stay unknown. sendEvent
        // delivers each press before it returns, which keeps the letters in order.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(f.EditLastName, &press);
      }
      Ok(f);
    });
    Tab().CbBtnEditClick();
  };
  // `row` is the same before and after the edit: without regard to case and accents the order
  // stays Adams, Baker, Muller, Nash, Owen, rows 0 to 4.
  const struct {
    const char* from;
    const char* to;
    int row;
  } edits[] = {{"Muller", "Müller", 2}, {"Adams", "ADAMS", 0}, {"Owen", "OWEN", 4}};
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.to);
    ASSERT_TRUE(Contacts().Locate("LastName", QString::fromUtf8(edit.from)));
    const QString phone = Contacts().FieldByName("PhoneNumber").AsString();
    editTo(QString::fromUtf8(edit.to));
    EXPECT_EQ(Contacts().FieldByName("LastName").AsString(), QString::fromUtf8(edit.to));
    EXPECT_EQ(Tab().CbDBGridContacts->currentIndex().row(), edit.row);
    EXPECT_EQ(details.index(3, 0).data().toString(), phone);  // Phone Number
    // The note dialog takes its name from the current contact, so its label shows whether the tab
    // still stands there. It is cancelled each time, which is why cbnotes is empty at the end.
    script_->OnModal([&](QDialog& dialog) {
      auto& f = dynamic_cast<TCbNotesForm&>(dialog);
      EXPECT_TRUE(f.CbNotesLabelName->text().endsWith(QString::fromUtf8(edit.to) + ":")) << f.CbNotesLabelName->text().toStdString();
      f.CbNoteBtnCancel->click();
      return f.result();
    });
    Tab().CbBtnAddNoteClick();
  }
  // A second edit, of the phone number, lands in the contact edited first.
  ASSERT_TRUE(Contacts().Locate("LastName", QString::fromUtf8("Müller")));
  ContactDialog([](TCbEntryForm& f) {
    Type(f.EditPhoneNumber, "555-0333");
    Ok(f);
  });
  Tab().CbBtnEditClick();
  EXPECT_EQ(Sql("SELECT RecordNumber, LastName, PhoneNumber FROM contacts ORDER BY RecordNumber"),
            QString::fromUtf8("1|ADAMS|555-0101\n2|Baker|555-0102\n3|Müller|555-0333\n4|Nash|555-0199\n5|OWEN|555-0105\n").toUtf8());
  EXPECT_EQ(Sql("SELECT count(*) FROM cbnotes"), "0\n");
  ExpectBrowsing();
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Unexpected().join('\n').toStdString();
}

TEST_F(ContactsTest, TheEmailTabStoresASenderAsANewContact) {
  Sql("INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject)"
      " VALUES (1, 'InBox', 'Eva Zorn', 'eva@zorn.example', '2026-03-01', '10:00:00', 'Hello');");
  ASSERT_TRUE(QDir().mkpath(app_ + "Mail"));
  kw::test::WriteFile(app_ + "Mail/jm000001",
                      "From: Eva Zorn <eva@zorn.example>\r\nSubject: Hello\r\n\r\nHi there\r\n");
  Start();
  QToolButton* add = MnForm->Email->MlBtnContBkAdd;
  // Checked first because click() on a disabled button does nothing, and the queued dialog handler
  // would never run.
  ASSERT_TRUE(add->isEnabled());
  ContactDialog([](TCbEntryForm& f) {
    EXPECT_EQ(f.EditEMailAddress->text(), "eva@zorn.example");
    Type(f.EditLastName, "Zorn");
    Ok(f);
  });
  add->click();
  EXPECT_EQ(Sql("SELECT RecordNumber, LastName, EMailAddress FROM contacts"), "1|Zorn|eva@zorn.example\n");
  EXPECT_EQ(StoredLine(8), "1");
  ExpectBrowsing();
}

// The PGP program as settings lines 32, 33 and 35 name it.
class ContactsPgpTest : public ContactsTest {
 protected:
  void UsePgp(const QString& program, const QString& ring) {
    SetLines({{32, program}, {33, ring}, {35, dir_.path() + "/"}});
  }
  // Opens the add dialog only to read the combo box and then rejects it, so no contact is stored.
  // `items` may be captured by reference because the dialog has finished when CbBtnAddClick()
  // returns.
  QStringList ListedIdentities() {
    QStringList items;
    ContactDialog([&items](TCbEntryForm& f) {
      for (int i = 0; i < f.EditPGPIdentity->count(); ++i) items.append(f.EditPGPIdentity->itemText(i));
      f.reject();
    });
    Tab().CbBtnAddClick();
    return items;
  }
};

TEST_F(ContactsPgpTest, IdentityListComesFromTheKeyListingAndThePickIsStored) {
  Start();
  const QString kPub = "pub  1024/0DBF906D 1996/07/17 ";
  kw::test::WriteFile(dir_.path() + "/listing", (kPub + "Alice <alice@example.org>\r\n" + kPub + "Bob\r\n").toUtf8());
  kw::test::WriteFile(dir_.path() + "/pubring.pgp", "ring");
  qputenv("PGP_RECORD", (dir_.path() + "/record").toUtf8());
  qputenv("PGP_LISTING", (dir_.path() + "/listing").toUtf8());
  UsePgp(kw::test::SourcePath("tests/peers/pgp_record.sh"), dir_.path() + "/pubring.pgp");
  ContactDialog([](TCbEntryForm& f) {
    EXPECT_EQ(f.EditPGPIdentity->count(), 3);
    Type(f.EditLastName, "Bob");
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the user,
    // so the test emits it. Index 2 is Bob: the blank entry is 0 and Alice is 1.
    f.EditPGPIdentity->setCurrentIndex(2);
    emit f.EditPGPIdentity->activated(2);
    Ok(f);
  });
  Tab().CbBtnAddClick();
  EXPECT_EQ(kw::test::ReadFile(dir_.path() + "/record.args"), "-kv\n" + (dir_.path() + "/pubring.pgp\n").toUtf8());
  EXPECT_EQ(Sql("SELECT LastName, PGPIdentity FROM contacts"), "Bob|Bob\n");
  EXPECT_EQ(ListedIdentities(), (QStringList{"", "Alice <alice@example.org>", "Bob"}));
  // A missing ring gives a list without even the blank entry, which tells it apart from a ring
  // that was listed but named no one.
  UsePgp(kw::test::SourcePath("tests/peers/pgp_record.sh"), dir_.path() + "/missing.pgp");
  EXPECT_TRUE(ListedIdentities().isEmpty());
  qunsetenv("PGP_RECORD");
  qunsetenv("PGP_LISTING");
}

TEST_F(ContactsPgpTest, PgpgpgListsAKeyRing) {
  ASSERT_TRUE(kw::test::HaveProgram("pgpgpg")) << "pgpgpg is missing (tools/install-deps.sh)";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Points gpg at an empty home, so the key is made there and the user's own key ring stays out of
  // the test.
  qputenv("GNUPGHOME", home.path().toUtf8());
  const auto key = kw::test::RunProgram("gpg", {"--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                                                "--quick-gen-key", "Alice Example <alice@example.org>",
                                                "future-default", "default", "never"});
  ASSERT_EQ(key.exitCode, 0) << key.err.toStdString();
  Start();
  // pgpgpg prints no PGP 2 "pub" lines: the listing comes and holds no identity.
  UsePgp("/usr/bin/pgpgpg", home.filePath("pubring.kbx"));
  EXPECT_EQ(ListedIdentities(), QStringList{QString()});
  UsePgp("/usr/bin/pgpgpg", home.filePath("none.pgp"));
  EXPECT_TRUE(ListedIdentities().isEmpty());
  // Generating the key started an agent for this home. It has to be stopped while GNUPGHOME still
  // names the directory, or gpgconf would address another agent.
  kw::test::RunProgram("gpgconf", {"--kill", "gpg-agent"});
  qunsetenv("GNUPGHOME");
}

}  // namespace
