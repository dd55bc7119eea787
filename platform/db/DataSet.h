#pragma once
// TDataSet: a cursor over the rows of a table or a query, with the states browse, edit and insert.
// The rows in view are those of the master range that pass the filter (Filter text and the
// OnFilterRecord event, both only while Filtered), in the data set's order. Moving while a record
// is being edited posts it when it was modified, else cancels it (CheckBrowseMode). A posted row
// that no longer passes the filter leaves the view and the next row becomes current. Refresh reads
// the rows anew and stays on the same record (or at the same position when it is gone). Every change
// is told to the data links of the data sources attached (TDataSource.h), unless DisableControls.
// A data set whose storage can order, count and filter its view itself holds only a window of the
// rows near those last read, never the whole view.
// Errors: EDatabaseError for misuse, EDBEngineError when the storage fails. Main thread only.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Field.h"
#include "platform/db/FilterExpression.h"

namespace kw::db {

class TDataSource;
class TDataLink;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a data set tells its data links (TDataLink::DataEvent).
enum class TDataEvent { deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
                        deUpdateRecord, deUpdateState, deCheckBrowseMode, deFocusControl };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// A bookmark names one record for as long as it exists; empty means none. Bookmarks of one data
// set compare as the records' identities (not their order in view).
using TBookmark = QByteArray;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

class TDataSet {
 public:
  TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  // Opening and closing. Open reads the fields and rows and goes to the first row.
  void Open();
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  // Fields of the open data set, in field order.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const;
  TField* FindField(const QString& name) const;      // nullptr when missing; names without case
  TField& FieldByName(const QString& name) const;    // throws EDatabaseError "Field 'X' not found"
  const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }

  // Navigation. Eof is set by Last and by Next at the last row, Bof by First and by Prior at the
  // first row; both are true for an empty data set. MoveBy returns the distance moved.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Eof() const { return eof_ || RecordCount() == 0; }
  bool Bof() const { return bof_ || RecordCount() == 0; }
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const;  // rows in view, without a row being inserted
  int RecNo() const;        // 1-based position of the current row; 0 when none
  void SetRecNo(int recNo);
  // Record numbers are always known here (the rows in view are counted), as list views ask.
  bool IsSequenced() const { return true; }

  TBookmark Bookmark() const;  // of the active record (the current one unless a link moved it); empty when none
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark() const { return Bookmark(); }
  void GotoBookmark(const TBookmark& bookmark);  // throws EDatabaseError when not in view
  void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
  bool BookmarkValid(const TBookmark& bookmark) const;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // Filtering. An invalid Filter text throws EDatabaseError and leaves the previous filter in force.
  const QString& Filter() const { return filterText_; }
  void SetFilter(const QString& filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecord(TFilterRecordEvent handler);

  // Goes to the first row in view whose fields ("A;B") equal `values`; false (no move) when none.
  bool Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options = 0);
  bool Locate(const QString& keyField, const QVariant& value, TLocateOptions options = 0) {
    return Locate(keyField, QVariantList{value}, options);
  }

  // Editing. Edit on an empty data set inserts. Post checks required fields (EDatabaseError) and
  // writes the row (EDBEngineError, EKeyViolation). InsertRecord/AppendRecord set fields by
  // position (null leaves a field empty) and post.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  void InsertRecord(const QVariantList& values);
  void AppendRecord(const QVariantList& values);
  void CheckBrowseMode();   // posts a modified record, cancels an unmodified one
  void UpdateRecord();      // lets the data links write their pending edits into the fields
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return !readOnly_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Data-aware controls.
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Events, called as the class library calls them; an exception from a Before event stops the
  // operation.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord;

  // For data links and grids: the value of field `field` in row `row` of the view (0-based),
  // the pending edit included; and the row the fields read (the current one unless a link moved it).
  QVariant RowValue(int row, int field) const;
  int CurrentRow() const { return cur_; }
  int ViewRowCount() const;
  int ActiveRow() const { return activeRow_; }
  void SetActiveRow(int row);

  // Used by TField.
  QVariant ActiveValue(int field) const;
  void SetActiveValue(TField& field, const QVariant& value);

  // Used by TDataSource.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void DataEvent(TDataEvent event, TField* field = nullptr);

 protected:
  struct TRow {
    qint64 rowId = 0;  // 0 for the row being inserted
    std::vector<QVariant> values;
    // The row's keys in the view's order, where the kind of data set keeps them with the row (a
    // table's text keys, made or read once per read); empty otherwise.
    std::vector<std::optional<QByteArray>> keys;
  };

  // What a kind of data set supplies.
  virtual std::vector<TFieldDef> OpenCursor() = 0;           // field definitions; throws when it cannot open
  virtual void CloseCursor() {}
  virtual std::vector<TRow> ReadRows() = 0;                  // the rows of the range, any order
  // Reading in windows, for the view in force when ReadsWindows says so: the storage counts the
  // view, reads up to `count` of its rows in view order from position `first` (or, with `after`,
  // those that follow that row) and tells how many rows of the view come before a row.
  virtual bool ReadsWindows() const { return false; }
  virtual int CountView() { return 0; }
  virtual std::vector<TRow> ReadView(int first, int count, const TRow* after);
  virtual int PositionInView(const TRow&) { return -1; }
  virtual std::optional<TRow> ReadRow(qint64 rowId) = 0;     // one row again, none when gone
  virtual qint64 WriteInsert(const std::vector<QVariant>& values);
  virtual void WriteUpdate(qint64 rowId, const std::vector<QVariant>& values);
  virtual void WriteDelete(qint64 rowId);
  virtual bool InRange(const TRow&) const { return true; }
  // Order of the view: < 0 when a sorts before b. Default: by row id.
  virtual int CompareRows(const TRow& a, const TRow& b) const;
  virtual void InitNewRecord(std::vector<QVariant>&) {}
  [[noreturn]] void Fail(const QString& message) const;
  void CheckActive() const;

  // Reads the rows anew, keeps the current record when it is still in view; tells the links.
  void Reload(bool keepPosition);
  // Moves to row `row` (clamped) as a scroll, with BeforeScroll/AfterScroll and link notice.
  void ScrollTo(int row, bool bof, bool eof);
  bool Windowed() const { return windowed_; }
  // Row `row` of the view (0 <= row < ViewRowCount()), read when it is not held; valid until the
  // next row is asked for.
  const TRow& ViewRow(int row) const;
  // The filter in force, if any (while Filtered), and whether the OnFilterRecord event judges too.
  const TFilterExpression* FilterInForce() const { return filtered_ && filter_ ? &*filter_ : nullptr; }
  bool FilterEventInForce() const { return filtered_ && onFilterRecord_; }
  // Conditions "field = text" that the filter in force asks of every row (FilterExpression.h).
  std::vector<std::pair<int, QString>> FilterEqualities() const;
  // Position in the sorted view where `row` belongs (after equal rows).
  int InsertPosition(const TRow& row) const;
  bool Accepts(const TRow& row) const;

 private:
  void BindFilter();
  const TRow& HeldRow(int position) const;
  void DropHeldRows();
  void HoldCurrent() const;
  void RecountView();
  void RemoveNewRow();
  void EnterInsert(int position);
  void SetState(TDataSetState state);
  void CheckRequiredFields() const;
  void Notify(TDataEvent event, TField* field = nullptr);
  int FindRow(qint64 rowId) const;
  void Run(const TDataSetNotifyEvent& event) { if (event) event(*this); }
  void SetFieldsByPosition(const QVariantList& values);

  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TFieldDef> fieldDefs_;
  // Not windowed: every row of the view, the row being inserted among them. Windowed: the rows
  // held, from position heldFirst_ of the view on; the row being inserted is newRow_ at newRowAt_.
  mutable std::vector<TRow> rows_;
  mutable int heldFirst_ = 0;
  bool windowed_ = false;
  int viewCount_ = 0;  // windowed: rows in the view
  std::optional<TRow> newRow_;
  int newRowAt_ = -1;
  mutable TRow gone_;  // stands for a row that left the storage after the view was counted
  // The current row as it was read, kept when the window moves away from it: the current record
  // stays the same record even when other cursors change the rows around it.
  mutable std::optional<TRow> pinned_;
  std::vector<QVariant> editValues_;
  mutable const TRow* probe_ = nullptr;  // the row the filter event is looking at
  int cur_ = -1;
  qint64 returnRowId_ = 0;  // the record to go back to when an insert is cancelled
  int activeRow_ = -1;
  bool bof_ = true, eof_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool modified_ = false;
  bool readOnly_ = false;
  QString filterText_;
  std::optional<TFilterExpression> filter_;
  bool filtered_ = false;
  TFilterRecordEvent onFilterRecord_;
  int disableCount_ = 0;
  std::vector<TDataSource*> sources_;
};

}  // namespace kw::db
