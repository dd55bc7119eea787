/*
 * Builds the Contacts tab and runs its commands on the contacts and notes tables. Construction
 * only creates and connects controls; the tables are fetched through a callback, first when
 * FormShow binds the grids and again in each command that needs them. Adding and editing go
 * through RunContactForm or RunNoteForm, which start the change, show a dialog on the pending
 * record and refresh the table. Deleting asks first and then works on the table directly. The
 * notes table follows the current contact, so its contents always mean that contact's notes.
 */
#include "pim/ContactsTab.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/DBVGrids.h"
#include "controls/ExtPage.h"
#include "controls/SpeedButton.h"
#include "pim/BrowseGuard.h"
#include "pim/CbEntryForm.h"
#include "pim/CbNotesForm.h"
#include "pim/ContPrtForm.h"
#include "pim/dialerPlus.h"
#include "pim/PimGrids.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::db::TDataSet;
using kw::dbctrls::TDBGrid;
using kw::ui::Named;

namespace {

// Reads the record the data set currently stands on, so it must be called before a delete moves
// the cursor.
QString FullName(const TDataSet& contact) {
  return contact.FieldByName(QStringLiteral("FirstName")).AsString() + ' ' +
         contact.FieldByName(QStringLiteral("LastName")).AsString();
}

}  // namespace

// The callback is stored but not called here, because the tables it answers exist only from the
// first showing on.
TContactsTab::TContactsTab(TTabSheet* sheet, std::function<TContactsData()> data, QObject* owner)
    : TFeatureTab(sheet, owner), data_(std::move(data)) {
  auto* page = new QVBoxLayout(sheet);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = Named<QWidget>("CbPanel", sheet);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);
  // Adds each button to the row as it is made, so the order of the calls below is the order on the
  // bar.
  const auto button = [&](const char* name, const char* hint, const char* icon) {
    QToolButton* b = SpeedButton(bar, name, QString::fromLatin1(hint), icon);
    row->addWidget(b);
    return b;
  };
  CbLabelContacts = Named<QLabel>("CbLabelContacts", QStringLiteral("Contacts:"), bar);
  row->addWidget(CbLabelContacts);
  CbBtnAdd = button("CbBtnAdd", "Add a new Contact", "contact-new");
  CbBtnDelete = button("CbBtnDelete", "Delete a Contact entry", "edit-delete");
  CbBtnEdit = button("CbBtnEdit", "Edit this Contact", "accessories-text-editor");
  CbBtnPhone = button("CbBtnPhone", "Dial this phone number", "call-start");
  CbBtnPrint = button("CbBtnPrint", "Print a list of Contacts", "document-print");
  row->addSpacing(24);
  CbLabelNotes = Named<QLabel>("CbLabelNotes", QStringLiteral("Notes:"), bar);
  row->addWidget(CbLabelNotes);
  CbBtnAddNote = button("CbBtnAddNote", "Add a new Note for this Contact", "document-new");
  CbBtnNoteDelete = button("CbBtnNoteDelete", "Delete this Note", "edit-delete");
  BtnNoteEdit = button("BtnNoteEdit", "Edit this note", "accessories-text-editor");
  row->addStretch(1);
  page->addWidget(bar);

  auto* contacts = Named<QSplitter>("PnlContacts", Qt::Horizontal, sheet);
  // The contact area keeps its height; when the window grows, the notes grid below takes the extra
  // space through its stretch factor.
  contacts->setFixedHeight(187);
  contacts->setHandleWidth(4);
  contacts->setStyleSheet(QStringLiteral("QSplitter::handle { background: blue; }"));
  CbDBGridContacts = ReadOnlyGrid("CbDBGridContacts", contacts,
                                  {{QStringLiteral("FirstName"), QStringLiteral("First Name"), 75},
                                   {QStringLiteral("LastName"), QStringLiteral("Last Name"), 90},
                                   {QStringLiteral("CompanyName"), QStringLiteral("Company Name"), 120}});
  VDBGrid1 = Named<kw::controls::TVDBGrid>("VDBGrid1", contacts);
  VDBGrid1->SetOptions(kw::controls::dgEditing | kw::controls::dgTitles | kw::controls::dgColumnResize |
                       kw::controls::dgColLines | kw::controls::dgRowLines | kw::controls::dgTabs |
                       kw::controls::dgConfirmDelete | kw::controls::dgCancelOnExit);
  VDBGrid1->SetReadOnly(true);
  VDBGrid1->SetVertical(true);
  VDBGrid1->SetOnlyOne(true);
  VDBGrid1->SetDefaultColWidth(280);
  VDBGrid1->SetTitlesWidth(92);  // room for "Email Address" in this font
  VDBGrid1->SetColumns({{QStringLiteral("Address1"), QStringLiteral("Address 1"), 0},
                        {QStringLiteral("Address2"), QStringLiteral("Address 2"), 0},
                        {QStringLiteral("Address3"), QStringLiteral("Address 3"), 0},
                        {QStringLiteral("PhoneNumber"), QStringLiteral("Phone Number"), 0},
                        {QStringLiteral("FaxNumber"), QStringLiteral("Fax Number"), 0},
                        {QStringLiteral("EMailAddress"), QStringLiteral("Email Address"), 0},
                        {QStringLiteral("PGPIdentity"), QStringLiteral("PGP Identity"), 0},
                        {QStringLiteral("Category"), QStringLiteral("Category"), 0},
                        {QStringLiteral("Notes"), QStringLiteral("Notes"), 0}});
  // It follows the list beside it and takes no input, yet reads as plainly as the list.
  VDBGrid1->setFocusPolicy(Qt::NoFocus);
  // Clicks and wheel turns pass the grid by, so the record shown here changes only through the
  // list or the other commands. The scroll bar is a widget of its own and needs the same
  // attribute.
  VDBGrid1->setAttribute(Qt::WA_TransparentForMouseEvents);
  VDBGrid1->RecordScrollBar()->setAttribute(Qt::WA_TransparentForMouseEvents);
  VDBGrid1->setSelectionMode(QAbstractItemView::NoSelection);
  QPalette plain = VDBGrid1->palette();
  // The highlight takes the normal colours, so the current cell does not stand out in a grid that
  // cannot be operated. The palette is changed as a copy and has to be set back below.
  plain.setColor(QPalette::Highlight, plain.color(QPalette::Base));
  plain.setColor(QPalette::HighlightedText, plain.color(QPalette::Text));
  VDBGrid1->setPalette(plain);
  QFont small = VDBGrid1->font();
  small.setPixelSize(11);
  VDBGrid1->setFont(small);
  VDBGrid1->SetTitleFont(small);
  contacts->addWidget(CbDBGridContacts);
  contacts->addWidget(VDBGrid1);
  contacts->setSizes({300, 380});
  page->addWidget(contacts);

  TabCtlContacts = Named<TExtTabControl>("TabCtlContacts", sheet);
  QStringList letters;
  // Gives 26 tabs, "A" at index 0 to "Z" at index 25. TabCtlContactsChange uses the tab's text as
  // the search key, so a changed caption would also change the search.
  for (char c = 'A'; c <= 'Z'; ++c) letters.append(QString(QLatin1Char(c)));
  TabCtlContacts->SetTabs(letters);
  TabCtlContacts->SetTabPosition(tabPosBottom);
  TabCtlContacts->SetTabWidth(25);
  TabCtlContacts->SetTabHeight(16);
  TabCtlContacts->SetTabActiveColor(TabCtlContacts->palette().color(QPalette::ToolTipBase));
  TabCtlContacts->SetTabInactiveColor(TabCtlContacts->palette().color(QPalette::Base));
  QFont bold = TabCtlContacts->font();
  bold.setBold(true);
  TabCtlContacts->SetTabActiveFont(bold);
  TabCtlContacts->SetTabInactiveFont(bold);
  TabCtlContacts->SetTabIndex(0);
  // The control is used only for its strip of tabs; without this its empty page would take room
  // between contacts and notes.
  TabCtlContacts->ClientArea()->setFixedHeight(0);
  // Attached after the first tab is selected, so that selection cannot reach TabCtlContactsChange,
  // which asks for the tables before they exist.
  TabCtlContacts->OnChange = [this] { TabCtlContactsChange(); };
  page->addWidget(TabCtlContacts);

  CbDBGridNotes = ReadOnlyGrid("CbDBGridNotes", sheet,
                               {{QStringLiteral("NoteDate"), QStringLiteral("Date"), 80},
                                {QStringLiteral("Notes"), QStringLiteral("Notes"), 0}});
  page->addWidget(CbDBGridNotes, 1);

  // CbDBGridContactsKeyDown, CbDBGridNotesKeyDown
  OnDeleteKey(CbDBGridContacts, [this] { CbBtnDeleteClick(); });
  OnDeleteKey(CbDBGridNotes, [this] { CbBtnNoteDeleteClick(); });
  connect(CbBtnAdd, &QToolButton::clicked, this, &TContactsTab::CbBtnAddClick);
  connect(CbBtnDelete, &QToolButton::clicked, this, &TContactsTab::CbBtnDeleteClick);
  connect(CbBtnEdit, &QToolButton::clicked, this, &TContactsTab::CbBtnEditClick);
  connect(CbBtnPrint, &QToolButton::clicked, this, &TContactsTab::CbBtnPrintClick);
  connect(CbBtnPhone, &QToolButton::clicked, this, &TContactsTab::CbBtnPhoneClick);
  connect(CbBtnAddNote, &QToolButton::clicked, this, &TContactsTab::CbBtnAddNoteClick);
  connect(CbBtnNoteDelete, &QToolButton::clicked, this, &TContactsTab::CbBtnNoteDeleteClick);
  connect(BtnNoteEdit, &QToolButton::clicked, this, &TContactsTab::BtnNoteEditClick);
  // A double-click runs the same handler as the edit button, so both entries keep the same
  // conditions.
  connect(CbDBGridContacts, &QAbstractItemView::doubleClicked, this, &TContactsTab::CbBtnEditClick);
  connect(CbDBGridNotes, &QAbstractItemView::doubleClicked, this, &TContactsTab::BtnNoteEditClick);
}

void TContactsTab::FormShow() {
  const TContactsData data = data_();
  CbDBGridContacts->SetDataSource(data.CbContSrc);
  VDBGrid1->SetDataSource(data.CbContSrc);
  // Done before the notes grid is bound, so the grid starts out with the date in its final form.
  ShowDateInLocale(*data.CbNotesTbl, QStringLiteral("NoteDate"));
  CbDBGridNotes->SetDataSource(data.CbNotesSrc);
}

// ---- contacts

void TContactsTab::RunContactForm(const std::function<void(kw::db::TTable&)>& start) {
  const TContactsData data = data_();
  {
    // The guard comes first so that it also covers an exception from start or from the dialog.
    // Locals are destroyed in reverse order: the form goes before the guard returns the table to
    // browsing, and the refresh follows after the block.
    TBrowseGuard guard(*data.CbContTbl);
    start(*data.CbContTbl);
    TCbEntryForm form(data.CbContSrc, Sheet()->window());
    kw::ui::ShowModal(form);
  }
  data.CbContTbl->Refresh();
}

void TContactsTab::CbBtnAddClick() {
  RunContactForm([](kw::db::TTable& contacts) { contacts.Append(); });
}

void TContactsTab::AddContactWithEMail(const QString& address) {
  // A contact keeps its address cut to its field's size: a longer one would name another mailbox.
  const int size = data_().CbContTbl->FieldByName(QStringLiteral("EMailAddress")).Size();
  // Equality passes: with a field size of 40, an address of 40 characters is taken and one of 41
  // is refused, before any record is started.
  if (address.size() > size) {
    kw::ui::ShowMessage(
        QStringLiteral("The address \"%1\" is longer than a contact's e-mail address may be (%2 characters): it is not "
                       "added to the contacts.")
            .arg(address)
            .arg(size));
    return;
  }
  // The field can be set only once Append has opened a new record. Capturing the address by
  // reference is sound because RunContactForm calls the function before it returns.
  RunContactForm([&address](kw::db::TTable& contacts) {
    contacts.Append();
    contacts.FieldByName(QStringLiteral("EMailAddress")).SetAsString(address);
  });
}

void TContactsTab::CbBtnPhoneClick() {
  const TContactsData data = data_();
  DialContact(*data.Dialer1, data.CbContTbl->FieldByName(QStringLiteral("PhoneNumber")).AsString(), data.LanguageIndex);
}

// The print dialog opens its own tables, so nothing has to be passed or restored here.
void TContactsTab::CbBtnPrintClick() { ShowContPrtForm(Sheet()->window()); }

void TContactsTab::CbBtnEditClick() {
  // On an empty list this starts a new contact, numbered like an added one.
  RunContactForm([](kw::db::TTable& contacts) { contacts.Edit(); });
}

void TContactsTab::CbBtnDeleteClick() {
  const TContactsData data = data_();
  kw::db::TTable& contacts = *data.CbContTbl;
  if (contacts.IsEmpty()) return;
  // The notes table is limited to the current contact, so this asks about that contact alone.
  // Deleting a contact that still has notes would leave them without an owner.
  if (!data.CbNotesTbl->IsEmpty()) {
    kw::ui::ShowMessage(QStringLiteral("Must delete notes for this contact first!"));
    return;
  }
  const QString question = QStringLiteral("Are you sure you want to delete \r\n") + FullName(contacts) + " ?";
  // Anything but Yes keeps the contact, including a dialog closed without pressing a button.
  if (kw::ui::MessageDlg(question, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbCancel) !=
      kw::ui::mrYes)
    return;
  contacts.Delete();
  contacts.Refresh();
}

void TContactsTab::TabCtlContactsChange() {
  // For an index outside the list, such as -1 with no tab selected, value() gives an empty string
  // and the handler stops at the next line.
  const QString letter = TabCtlContacts->Tabs().value(TabCtlContacts->TabIndex());
  if (letter.isEmpty()) return;
  // This moves the cursor and filters nothing, so the list stays complete. The search is for the
  // nearest key: tab "C" needs no contact whose key is exactly "C".
  data_().CbContTbl->FindNearest({letter});
}

// ---- notes

void TContactsTab::RunNoteForm(const QString& caption, const std::function<void(kw::db::TTable&)>& start) {
  const TContactsData data = data_();
  {
    // Same order as for contacts: guard, start, dialog, then the refresh once the guard has ended.
    // The contacts source is passed along because the dialog shows the contact's name.
    TBrowseGuard guard(*data.CbNotesTbl);
    start(*data.CbNotesTbl);
    TCbNotesForm form(data.CbNotesSrc, data.CbContSrc, Sheet()->window());
    form.setWindowTitle(caption);
    kw::ui::ShowModal(form);
  }
  data.CbNotesTbl->Refresh();
}

void TContactsTab::CbBtnAddNoteClick() {
  const TContactsData data = data_();
  // A note takes its number from the current contact, so without a contact there is nothing to
  // attach it to.
  if (data.CbContTbl->IsEmpty()) return;
  RunNoteForm(QStringLiteral("  Add a new Note"), [](kw::db::TTable& notes) {
    notes.Append();  // the detail link fills in the contact's number
    notes.FieldByName(QStringLiteral("NoteDate")).SetValue(QDate::currentDate());
  });
}

void TContactsTab::BtnNoteEditClick() {
  const TContactsData data = data_();
  // Editing no note would start a note without a date, which could never be selected for deletion.
  if (data.CbContTbl->IsEmpty() || data.CbNotesTbl->IsEmpty()) return;
  // Edit leaves NoteDate untouched, so a changed note keeps the day it was written; only
  // CbBtnAddNoteClick sets the date.
  RunNoteForm(QStringLiteral("  Edit this Note"), [](kw::db::TTable& notes) { notes.Edit(); });
}

void TContactsTab::CbBtnNoteDeleteClick() {
  const TContactsData data = data_();
  kw::db::TTable& notes = *data.CbNotesTbl;
  // The emptiness test comes first, so the date is read only when there is a record. A note
  // without a date counts as no selection and gets the same message.
  if (notes.IsEmpty() || notes.FieldByName(QStringLiteral("NoteDate")).IsNull()) {
    kw::ui::MessageDlg(QStringLiteral("Must select a Note to delete!"), kw::ui::TMsgDlgType::mtInformation,
                       kw::ui::mbOK);
    return;
  }
  // The name comes from the contacts table, whose current record is the owner of the notes shown.
  const QString question =
      QStringLiteral("Are you sure you want to delete this Note for\r\n") + FullName(*data.CbContTbl) + " ?";
  if (kw::ui::MessageDlg(question, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbCancel) !=
      kw::ui::mrYes)
    return;
  // Only the current note goes; the refresh then reads the remaining ones again for the grid.
  notes.Delete();
  notes.Refresh();
}
