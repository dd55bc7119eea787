/*
 * Edits reference documents in place, through a name field and a rich text bound to the caller's
 * table. The window is either browsing or editing, and SetEditing switches the controls to match
 * the table's state. Add and Edit enter editing; OK posts the record and passes a new or changed
 * name to the reference tab, while Cancel drops the change. Closing goes through done, which
 * settles a pending change first and uses the OK path to save it.
 */
#include "pim/RefDocFileForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/SpeedButton.h"
#include "pim/BrowseGuard.h"
#include "pim/ReferenceTab.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/dbctrls/DBRichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::db::TDataSetState;
using kw::ui::Named;

// Table, source and tab are kept as references and not owned, so they must outlive the window. The
// caller also sets the table's filter, which decides the records that can be browsed here.
TRefDocFileForm::TRefDocFileForm(kw::db::TTable& table, kw::db::TDataSource& source, TReferenceTab& tab,
                                 QWidget* owner)
    : TGradientForm(owner), table_(table), source_(source), tab_(tab) {
  setObjectName(QStringLiteral("RefDocFileForm"));
  setWindowTitle(QStringLiteral("    Reference Document File Maintenance"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(680, 500);
  auto* panel = Named<QWidget>("Panel1", this);
  auto* top = new QHBoxLayout(panel);
  top->setContentsMargins(4, 2, 4, 2);
  top->addWidget(new QLabel(QStringLiteral("Name:"), panel));
  DBEdit1 = Named<kw::dbctrls::TDBEdit>("DBEdit1", panel);
  DBEdit1->SetDataSource(&source_);
  DBEdit1->SetDataField(QStringLiteral("RecordName"));
  DBEdit1->setMinimumWidth(240);
  top->addWidget(DBEdit1);
  DBNavigator1 = Named<kw::dbctrls::TDBNavigator>("DBNavigator1", panel);
  DBNavigator1->SetVisibleButtons(
      {kw::dbctrls::nbFirst, kw::dbctrls::nbPrior, kw::dbctrls::nbNext, kw::dbctrls::nbLast});
  DBNavigator1->SetDataSource(&source_);
  top->addWidget(DBNavigator1);
  // Buttons join the row in the order they are created, so the order of the calls below is the
  // order on screen; the stretch before Exit pushes it to the far right.
  const auto button = [&](const char* name, const char* hint, const char* icon) {
    QToolButton* b = SpeedButton(panel, name, QString::fromLatin1(hint), icon);
    top->addWidget(b);
    return b;
  };
  BtnAdd = button("BtnAdd", "Add new reference document", "document-new");
  BtnDelete = button("BtnDelete", "Delete this document", "edit-delete");
  BtnEdit = button("BtnEdit", "Edit this document", "document-properties");
  BtnOK = button("BtnOK", "Accept changes", "document-save");
  BtnCancel = button("BtnCancel", "Cancel changes", "edit-undo");
  top->addStretch(1);
  BtnExit = button("BtnExit", "Exit", "application-exit");

  DBRichedit1 = Named<kw::dbctrls::TDBRichEdit>("DBRichedit1", this);
  DBRichedit1->SetWantTabs(true);
  QFont font = DBRichedit1->Font();
  font.setPointSize(10);
  DBRichedit1->SetFont(font);
  DBRichedit1->SetDataSource(&source_);
  DBRichedit1->SetDataField(QStringLiteral("Memo1"));
  auto* menu = new QMenu(this);
  Cut1 = menu->addAction(QStringLiteral("Cut"), DBRichedit1, &kw::richedit::TRichEdit::CutToClipboard);
  Copy1 = menu->addAction(QStringLiteral("Copy"), DBRichedit1, &kw::richedit::TRichEdit::CopyToClipboard);
  Paste1 = menu->addAction(QStringLiteral("Paste"), DBRichedit1, &kw::richedit::TRichEdit::PasteFromClipboard);
  SelectAll1 = menu->addAction(QStringLiteral("Select All"), DBRichedit1, &kw::richedit::TRichEdit::SelectAll);
  // Qt emits customContextMenuRequested only under this policy. The signal's position is relative
  // to the widget, hence the mapping to screen coordinates.
  DBRichedit1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DBRichedit1, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(DBRichedit1->mapToGlobal(at)); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(DBRichedit1, 1);

  connect(BtnAdd, &QToolButton::clicked, this, &TRefDocFileForm::BtnAddClick);
  connect(BtnDelete, &QToolButton::clicked, this, &TRefDocFileForm::BtnDeleteClick);
  connect(BtnEdit, &QToolButton::clicked, this, &TRefDocFileForm::BtnEditClick);
  connect(BtnOK, &QToolButton::clicked, this, &TRefDocFileForm::BtnOKClick);
  connect(BtnCancel, &QToolButton::clicked, this, &TRefDocFileForm::BtnCancelClick);
  connect(BtnExit, &QToolButton::clicked, this, &TRefDocFileForm::BtnExitClick);
  SetEditing(false);
}

void TRefDocFileForm::SetEditing(bool editing) {
  // The casts give the list one element type, since the buttons and the navigator are different
  // widget classes. Moving to another record is blocked while one is being edited.
  for (QWidget* w : {static_cast<QWidget*>(BtnAdd), static_cast<QWidget*>(BtnDelete),
                     static_cast<QWidget*>(BtnEdit), static_cast<QWidget*>(DBNavigator1)})
    w->setEnabled(!editing);
  BtnOK->setEnabled(editing);
  BtnCancel->setEnabled(editing);
  DBEdit1->setReadOnly(!editing);
  DBRichedit1->SetReadOnly(!editing);
}

void TRefDocFileForm::BtnAddClick() {
  SetEditing(true);
  // A new record has no earlier name; this clears the one left by a previous edit.
  nameAtEdit_.clear();
  table_.Insert();
  DBEdit1->setFocus();
}

void TRefDocFileForm::BtnEditClick() {
  SetEditing(true);
  table_.Edit();
  // Kept before the user can type, because BtnOKClick needs the old name to find the entry to take
  // out of the tab's list.
  nameAtEdit_ = table_.FieldByName(QStringLiteral("RecordName")).AsString();
  DBRichedit1->setFocus();
}

void TRefDocFileForm::BtnOKClick() {
  const QString name = DBEdit1->text();
  if (name.isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("Must enter a Document Name"), kw::ui::TMsgDlgType::mtInformation,
                       kw::ui::mbOK);
    DBEdit1->setFocus();
    return;
  }
  // Read before Post, which ends the insert state; afterwards an added document could not be told
  // from an edited one.
  const bool added = table_.State() == TDataSetState::dsInsert;
  try {
    table_.Post();
  } catch (const kw::db::EDBEngineError&) {
    kw::ui::ShowMessage(QStringLiteral("There is already a document with the name \"%1\"").arg(name));
    DBEdit1->setFocus();
    // Leaves without SetEditing(false), so the user can correct the name and press OK again.
    // EndPendingChange also counts on the table still being in its editing state here.
    return;
  }
  // The tab's list follows the name only: a new "B" is added, "A" renamed to "B" is taken out and
  // put in again at its sorted place, and a change to the text alone leaves the list as it is.
  if (added) {
    tab_.AddDocumentName(name);
  } else if (name != nameAtEdit_) {
    // A renamed document leaves the list under its old name at once.
    tab_.RemoveDocumentName(nameAtEdit_);
    tab_.AddDocumentName(name);
  }
  SetEditing(false);
}

void TRefDocFileForm::BtnCancelClick() {
  table_.Cancel();
  SetEditing(false);
}

void TRefDocFileForm::BtnDeleteClick() {
  if (table_.IsEmpty()) return;  // no document: nothing to ask about
  // Taken before Delete, because afterwards the cursor no longer stands on this document, yet its
  // name must still be removed from the list.
  const QString name = table_.FieldByName(QStringLiteral("RecordName")).AsString();
  if (kw::ui::MessageDlg(QStringLiteral("Are you sure you want to delete \r\n") + name + QStringLiteral(" ?"),
                         kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbCancel) != kw::ui::mrYes)
    return;
  table_.Delete();
  tab_.RemoveDocumentName(name);
}

void TRefDocFileForm::BtnExitClick() { SetModalResult(kw::ui::mrCancel); }

bool TRefDocFileForm::EndPendingChange() {
  if (!TBrowseGuard::Editing(table_)) return true;
  // Comes before Modified so that text still held by the controls counts as a change.
  table_.UpdateRecord();
  if (table_.Modified()) {
    const QString name = DBEdit1->text().isEmpty() ? QStringLiteral("This document") : DBEdit1->text();
    const int answer =
        kw::ui::MessageDlg(name + QStringLiteral(" has been changed.\r\nDo you want to save the changes?"),
                           kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYesNoCancel);
    if (answer == kw::ui::mrCancel) return false;
    if (answer == kw::ui::mrYes) {
      BtnOKClick();
      // The save may have been refused for an empty or rejected name. The table is then still
      // being edited, and the window has to stay open.
      return !TBrowseGuard::Editing(table_);
    }
  }
  // Reached by the answer No, and without any question when an insert or edit was begun but
  // nothing was changed.
  table_.Cancel();
  return true;
}

void TRefDocFileForm::done(int result) {
  // Skipping the base call is what keeps the dialog open, with the change still pending.
  if (!EndPendingChange()) return;
  TGradientForm::done(result);
}
