#pragma once
// The Contacts tab of the main window: the contact list with the current contact's details beside
// it, the letter tabs A to Z, and the notes of the current contact (its history). Contacts are
// numbered by the program from settings line 8.

#include <functional>

#include "controls/FeatureTab.h"

class QLabel;
class QToolButton;
class TExtTabControl;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBGrid;
}
namespace kw::controls {
class TVDBGrid;
}

// What the tab uses of the data module.
class TDialer;

struct TContactsData {
  kw::db::TTable* CbContTbl;
  kw::db::TDataSource* CbContSrc;
  kw::db::TTable* CbNotesTbl;
  kw::db::TDataSource* CbNotesSrc;
  TDialer* Dialer1;
  int LanguageIndex;  // of the interface language combo
};

class TContactsTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`; `data` answers the data module's share, which exists from
  // the first showing on.
  TContactsTab(TTabSheet* sheet, std::function<TContactsData()> data, QObject* owner);

  // Binds the grids to the contacts and their notes.
  void FormShow() override;

  void CbBtnAddClick();
  // The contact dialog on a new contact with `address` as its e-mail address (the Email tab's
  // sender); OK numbers and stores it as an added one.
  void AddContactWithEMail(const QString& address);
  void CbBtnEditClick();
  void CbBtnPrintClick();
  void CbBtnPhoneClick();
  void CbBtnDeleteClick();
  void CbBtnAddNoteClick();
  void BtnNoteEditClick();
  void CbBtnNoteDeleteClick();
  void TabCtlContactsChange();

  QToolButton *CbBtnAdd, *CbBtnDelete, *CbBtnEdit, *CbBtnPhone, *CbBtnPrint, *CbBtnAddNote, *CbBtnNoteDelete,
      *BtnNoteEdit;
  QLabel *CbLabelContacts, *CbLabelNotes;
  kw::dbctrls::TDBGrid *CbDBGridContacts, *CbDBGridNotes;
  kw::controls::TVDBGrid* VDBGrid1;
  TExtTabControl* TabCtlContacts;

 private:
  // Puts the contacts into insert or edit state with `start` and shows the contact dialog on that
  // record; the table is browsing again afterwards, whatever happened.
  void RunContactForm(const std::function<void(kw::db::TTable&)>& start);
  // The same for the notes, with the note dialog captioned `caption`.
  void RunNoteForm(const QString& caption, const std::function<void(kw::db::TTable&)>& start);

  std::function<TContactsData()> data_;
};
