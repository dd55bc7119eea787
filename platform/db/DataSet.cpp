/*
 * Provides a cursor over rows that a derived class reads and writes: opening, moving, filtering,
 * locating and editing, with changes told to the attached data sources. Edit and Insert fill a
 * separate value buffer, which Post writes through the derived class and Cancel drops. The rows
 * are either all held, filtered and sorted here, or, when ReadsWindows says so, read in stretches
 * around the position asked for. Positions count the rows of the filtered view from 0, with -1 for
 * none. Moves and reloads asked for from outside first settle a pending edit through
 * CheckBrowseMode.
 */
#include "platform/db/DataSet.h"

#include <QtEndian>
#include <algorithm>

#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"

namespace kw::db {
namespace {

// Name, type and size, in the same order, decide whether the TField objects of an earlier opening
// can stay.
bool SameDefs(const std::vector<TFieldDef>& a, const std::vector<TFieldDef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size) return false;
  return true;
}

// Eight bytes, the highest first: row id 258 ends in the bytes 1 and 2.
TBookmark EncodeBookmark(qint64 rowId) {
  TBookmark bookmark(8, '\0');
  qToBigEndian(rowId, bookmark.data());
  return bookmark;
}

// Any other length gives 0, which FindRow takes for no row.
qint64 DecodeBookmark(const TBookmark& bookmark) {
  return bookmark.size() == 8 ? qFromBigEndian<qint64>(bookmark.constData()) : 0;
}

// Rows read at a time, and the most held, in windowed reading.
constexpr int kWindowRows = 256;
constexpr int kMostHeldRows = 4 * kWindowRows;

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // A copy, so that a source which detaches itself during the call does not disturb the loop.
  const auto sources = sources_;
  for (TDataSource* source : sources) source->DataSetDestroyed();
}

void TDataSet::Fail(const QString& message) const { throw EDatabaseError(message); }

void TDataSet::CheckActive() const {
  if (!Active()) Fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Open() {
  if (Active()) return;
  Run(BeforeOpen);
  std::vector<TFieldDef> defs = OpenCursor();
  try {
    // With unchanged definitions the TField objects survive Close and Open, and pointers to them
    // stay good; a changed layout destroys them and builds new ones.
    if (!SameDefs(defs, fieldDefs_) || fields_.empty()) {
      fields_.clear();
      for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), defs[i]));
    }
    fieldDefs_ = std::move(defs);
    BindFilter();
  } catch (...) {
    CloseCursor();
    throw;
  }
  // Set before Reload, so a filter event called from there finds the set open. If the first
  // reading throws, the state is taken back and the cursor closed.
  state_ = TDataSetState::dsBrowse;
  try {
    Reload(false);
  } catch (...) {
    state_ = TDataSetState::dsInactive;
    DropHeldRows();
    CloseCursor();
    throw;
  }
  Notify(TDataEvent::deUpdateState);
  Notify(TDataEvent::deDataSetChange);
  Run(AfterOpen);
}

void TDataSet::Close() {
  if (!Active()) return;
  Run(BeforeClose);
  state_ = TDataSetState::dsInactive;  // a pending edit is dropped
  modified_ = false;
  editValues_.clear();
  DropHeldRows();
  newRow_.reset();
  windowed_ = false;
  viewCount_ = 0;
  cur_ = activeRow_ = -1;
  bof_ = eof_ = true;
  CloseCursor();
  Notify(TDataEvent::deUpdateState);
  Run(AfterClose);
}

TField& TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) Fail(QStringLiteral("Field index %1 out of range").arg(index));
  return *fields_[index];
}

TField* TDataSet::FindField(const QString& name) const {
  for (const auto& field : fields_)
    if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) const {
  TField* field = FindField(name);
  if (!field) Fail(QStringLiteral("Field '%1' not found").arg(name));
  return *field;
}

// In windowed reading a new row is kept apart from the counted rows and is added here; otherwise
// it already stands in rows_.
int TDataSet::ViewRowCount() const {
  if (windowed_) return viewCount_ + (newRow_ ? 1 : 0);
  return static_cast<int>(rows_.size());
}

// A row being inserted is not yet a record: five stored rows and a new one make six view rows but
// a count of 5.
int TDataSet::RecordCount() const {
  const int count = ViewRowCount();
  return state_ == TDataSetState::dsInsert ? count - 1 : count;
}

// A class that reads windows has to override this: with the empty answer HeldRow could only return
// its blank row.
std::vector<TDataSet::TRow> TDataSet::ReadView(int, int, const TRow*) { return {}; }

// Maps a view position to its row. In windowed reading the positions behind the new row shift by
// one: with newRowAt_ at 3, position 3 is the new row and position 5 is stored row 4. Use the
// reference before asking for another row, as that may move the window.
const TDataSet::TRow& TDataSet::ViewRow(int row) const {
  if (!windowed_) return rows_[row];
  if (pinned_ && row == cur_ && !newRow_) return *pinned_;
  if (newRow_) {
    if (row == newRowAt_) return *newRow_;
    if (row > newRowAt_) --row;
  }
  return HeldRow(row);
}

// rows_ holds the stored positions from heldFirst_ on. A position outside them changes the window,
// although the method is const.
const TDataSet::TRow& TDataSet::HeldRow(int position) const {
  auto& self = const_cast<TDataSet&>(*this);
  const int end = heldFirst_ + static_cast<int>(rows_.size());
  if (position >= heldFirst_ && position < end) return rows_[position - heldFirst_];
  // The window is about to move, perhaps away from the current row, so that row is copied aside
  // for ViewRow to go on returning.
  if (!newRow_ && !pinned_ && cur_ >= heldFirst_ && cur_ < end) pinned_ = rows_[cur_ - heldFirst_];
  if (position == end && !rows_.empty()) {  // reading on: the rows after the last one held
    std::vector<TRow> more = self.ReadView(end, kWindowRows, &rows_.back());
    if (!more.empty()) {
      for (TRow& row : more) rows_.push_back(std::move(row));
      // With positions 0 to 1023 held and 256 more read, the first 256 go and heldFirst_ becomes
      // 256; position 1024 is then found at index 768.
      const int excess = static_cast<int>(rows_.size()) - kMostHeldRows;
      if (excess > 0) {
        rows_.erase(rows_.begin(), rows_.begin() + excess);
        heldFirst_ += excess;
      }
      return rows_[position - heldFirst_];
    }
  } else {  // a jump: a window around the row
    // Centres the window on the row but keeps it inside the view: of 1000 rows, position 500
    // starts the window at 372, and position 990 starts it at 744 instead of 862.
    const int first = std::clamp(position - kWindowRows / 2, 0, std::max(0, viewCount_ - kWindowRows));
    rows_ = self.ReadView(first, kWindowRows, nullptr);
    heldFirst_ = first;
    if (position >= first && position < first + static_cast<int>(rows_.size())) return rows_[position - first];
  }
  // The row was counted but could not be read. A blank one stands in, with a value for each field
  // so that indexing works, and with row id 0, which Bookmark and Locate take for no record.
  gone_.rowId = 0;
  gone_.values.assign(fields_.size(), QVariant());
  return gone_;
}

void TDataSet::DropHeldRows() {
  rows_.clear();
  heldFirst_ = 0;
  pinned_.reset();
}

// Brings the current row into the window now, so that HeldRow has it at hand to pin when later
// reads move away.
void TDataSet::HoldCurrent() const {
  if (windowed_ && cur_ >= 0) ViewRow(cur_);
}

void TDataSet::RecountView() {
  DropHeldRows();
  viewCount_ = CountView();
}

// When all rows are held, this relies on cur_ still pointing at the new row.
void TDataSet::RemoveNewRow() {
  pinned_.reset();
  if (windowed_) newRow_.reset();
  else rows_.erase(rows_.begin() + cur_);
}

int TDataSet::RecNo() const { return cur_ + 1; }

// Numbers count from 1 and are clamped: in ten rows, 0 goes to the first and 99 to the tenth.
void TDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  if (ViewRowCount() == 0) return;
  ScrollTo(std::clamp(recNo - 1, 0, ViewRowCount() - 1), false, false);
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  ScrollTo(0, true, false);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  ScrollTo(ViewRowCount() - 1, false, true);
}

// Returns the distance really moved: with ten rows and cur_ at 7, a distance of 5 moves 2 and sets
// eof_. Landing exactly on the last row does not set it; only a step beyond does.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  if (ViewRowCount() == 0) return 0;
  // Added as long long, because a distance near the limits of int would overflow.
  const long long wanted = static_cast<long long>(cur_) + distance;
  const int last = ViewRowCount() - 1;
  const int target = static_cast<int>(std::clamp<long long>(wanted, 0, last));
  const int moved = target - cur_;
  ScrollTo(target, distance < 0 && wanted < 0, distance > 0 && wanted > last);
  return moved;
}

void TDataSet::ScrollTo(int row, bool bof, bool eof) {
  Run(BeforeScroll);
  cur_ = ViewRowCount() == 0 ? -1 : std::clamp(row, 0, ViewRowCount() - 1);
  activeRow_ = cur_;
  // The pinned row belongs to the former position. Left in place, ViewRow would return it for the
  // new one.
  pinned_.reset();
  HoldCurrent();
  bof_ = bof;
  eof_ = eof;
  Notify(TDataEvent::deDataSetScroll);
  Run(AfterScroll);
}

TBookmark TDataSet::Bookmark() const {
  // activeRow_ comes first, so code that has set another row active gets the bookmark of that row.
  const int row = activeRow_ >= 0 ? activeRow_ : cur_;
  if (row < 0) return {};
  const qint64 rowId = ViewRow(row).rowId;
  if (rowId == 0) return {};
  return EncodeBookmark(rowId);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  const int row = FindRow(DecodeBookmark(bookmark));
  if (row < 0) Fail(QStringLiteral("Record not found"));
  ScrollTo(row, false, false);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && FindRow(DecodeBookmark(bookmark)) >= 0;
}

// Orders by row id, not by place in the view, which may be sorted differently; an empty bookmark
// counts as 0 and so comes before positive ids.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  const qint64 x = a.isEmpty() ? 0 : DecodeBookmark(a);
  const qint64 y = b.isEmpty() ? 0 : DecodeBookmark(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns the view position or -1. Held rows are searched first; in windowed reading a miss reads
// the record by its id and tests range and filter, because a record can exist without belonging to
// this view.
int TDataSet::FindRow(qint64 rowId) const {
  if (rowId == 0) return -1;
  int position = -1;
  for (size_t i = 0; i < rows_.size() && position < 0; ++i)
    if (rows_[i].rowId == rowId) position = heldFirst_ + static_cast<int>(i);
  if (!windowed_) return position;
  if (position < 0) {
    auto& self = const_cast<TDataSet&>(*this);
    const std::optional<TRow> row = self.ReadRow(rowId);
    if (!row || !InRange(*row) || !Accepts(*row)) return -1;
    position = self.PositionInView(*row);
  }
  // Neither way of finding the position counts the new row, so positions from its place on move up
  // by one.
  if (newRow_ && position >= newRowAt_) ++position;
  return position;
}

void TDataSet::BindFilter() {
  if (filter_) filter_->Bind(fieldDefs_);
}

void TDataSet::SetFilter(const QString& filter) {
  if (filter == filterText_) return;
  // Parsed and bound before anything changes: if either throws, the old filter and its text stay
  // in force.
  std::optional<TFilterExpression> parsed;
  if (!filter.trimmed().isEmpty()) {
    parsed.emplace(filter);
    if (Active()) parsed->Bind(fieldDefs_);
  }
  const bool apply = Active() && filtered_;
  // A pending edit is settled while the old filter still holds.
  if (apply) CheckBrowseMode();
  filter_ = std::move(parsed);
  filterText_ = filter;
  if (apply) Reload(false);
}

void TDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (Active()) CheckBrowseMode();
  filtered_ = filtered;
  if (Active()) Reload(false);
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  const bool apply = Active() && filtered_;
  if (apply) CheckBrowseMode();
  onFilterRecord_ = std::move(handler);
  if (apply) Reload(false);
}

std::vector<std::pair<int, QString>> TDataSet::FilterEqualities() const {
  if (!filtered_ || !filter_) return {};
  return filter_->RequiredEqualities();
}

bool TDataSet::Accepts(const TRow& row) const {
  if (!filtered_) return true;
  // The expression is tested first; the event is asked only about rows that pass it.
  if (filter_ && !filter_->Evaluate([&row](int field) { return row.values[field]; })) return false;
  if (!onFilterRecord_) return true;
  // The event reads the fields, which show the row under test while it runs.
  probe_ = &row;
  bool accept = true;
  try {
    onFilterRecord_(const_cast<TDataSet&>(*this), accept);
  } catch (...) {
    // Cleared on a throw too, or ActiveValue would go on reading a row that may no longer exist.
    probe_ = nullptr;
    throw;
  }
  probe_ = nullptr;
  return accept;
}

// Rebuilds the view and picks the current row. With keepPosition the row is found again by its id;
// if it has gone, its old position is clamped, so position 9 in a view now five rows long becomes
// 4. Otherwise the first row becomes current.
void TDataSet::Reload(bool keepPosition) {
  // Taken before the held rows are dropped, since the id comes from them.
  const qint64 keep = keepPosition && cur_ >= 0 ? ViewRow(cur_).rowId : 0;
  const int oldRow = cur_;
  newRow_.reset();
  DropHeldRows();
  windowed_ = ReadsWindows();
  if (windowed_) {
    viewCount_ = CountView();
  } else {
    std::vector<TRow> all = ReadRows();
    std::vector<TRow> view;
    view.reserve(all.size());
    for (TRow& row : all)
      if (InRange(row) && Accepts(row)) view.push_back(std::move(row));
    // Rows that compare equal keep the order in which they were read.
    std::stable_sort(view.begin(), view.end(), [this](const TRow& a, const TRow& b) { return CompareRows(a, b) < 0; });
    rows_ = std::move(view);
  }
  const int count = ViewRowCount();
  if (keepPosition) {
    cur_ = FindRow(keep);
    if (cur_ < 0) cur_ = count == 0 ? -1 : std::min(std::max(oldRow, 0), count - 1);
    bof_ = eof_ = false;
  } else {
    cur_ = count == 0 ? -1 : 0;
    bof_ = true;
    eof_ = false;
  }
  activeRow_ = cur_;
  HoldCurrent();
  Notify(TDataEvent::deDataSetChange);
}

int TDataSet::CompareRows(const TRow& a, const TRow& b) const {
  return a.rowId < b.rowId ? -1 : (a.rowId > b.rowId ? 1 : 0);
}

// The binary search needs rows_ sorted by CompareRows, as Reload leaves it. The row goes behind
// those that compare equal to it.
int TDataSet::InsertPosition(const TRow& row) const {
  const auto it = std::upper_bound(rows_.begin(), rows_.end(), row,
                                   [this](const TRow& a, const TRow& b) { return CompareRows(a, b) < 0; });
  return static_cast<int>(it - rows_.begin());
}

// Names and values pair up by position, so "A;B" needs two values. The search starts at the first
// row of the view whatever row is current, and without a match it does not scroll.
bool TDataSet::Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (names.size() != values.size())
    Fail(QStringLiteral("Locate: %1 fields but %2 values").arg(names.size()).arg(values.size()));
  std::vector<const TField*> keys;
  QVariantList wanted;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const TField& field = FieldByName(names[i].trimmed());
    keys.push_back(&field);
    // Converted once, before the scan, so that a non-text key is compared in the field's own type.
    wanted.push_back(field.IsTextual() ? QVariant(values[i].toString()) : field.Convert(values[i]));
  }
  const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
  const auto matches = [&](const TRow& row) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const QVariant& value = row.values[keys[k]->Index()];
      if (keys[k]->IsTextual()) {
        const QString text = value.toString(), key = wanted[k].toString();
        // With loPartialKey a key matches the beginning of the text: "Sm" finds "Smith", and an
        // empty key matches any text. A null text compares as an empty one.
        if (options & loPartialKey ? !text.startsWith(key, cs) : text.compare(key, cs) != 0) return false;
      } else if (value.isNull() != wanted[k].isNull() || (!value.isNull() && value != wanted[k])) {
        return false;
      }
    }
    return true;
  };
  for (int i = 0; i < ViewRowCount(); ++i) {
    const TRow& row = ViewRow(i);
    if (row.rowId != 0 && matches(row)) {
      ScrollTo(i, false, false);
      return true;
    }
  }
  return false;
}

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  Notify(TDataEvent::deUpdateState);
}

// Does nothing when an edit or insert is already under way, and turns into Insert when there is no
// record to edit.
void TDataSet::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (RecordCount() == 0) return Insert();
  if (!CanModify()) Fail(QStringLiteral("Cannot modify a read-only dataset"));
  Run(BeforeEdit);
  // Edit starts from the stored record, so changes made through another cursor are not lost.
  std::optional<TRow> fresh = ReadRow(ViewRow(cur_).rowId);
  if (!fresh) {
    // Reloaded before the throw, so the vanished record has left the view when the caller handles
    // the error.
    Reload(true);
    throw EDBEngineError(QStringLiteral("The record was deleted by another user"));
  }
  // Changes go into this copy while the view row keeps the stored values, so Cancel has only to
  // drop the copy.
  editValues_ = fresh->values;
  const_cast<TRow&>(ViewRow(cur_)) = std::move(*fresh);
  modified_ = false;
  SetState(TDataSetState::dsEdit);
  Notify(TDataEvent::deRecordChange);
  Run(AfterEdit);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) Fail(QStringLiteral("Cannot modify a read-only dataset"));
  Run(BeforeInsert);
  // The new row takes the current row's place and pushes that one down; in an empty view cur_ is
  // -1 and position 0 is used.
  EnterInsert(std::max(cur_, 0));
  Run(AfterInsert);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) Fail(QStringLiteral("Cannot modify a read-only dataset"));
  Run(BeforeInsert);
  EnterInsert(ViewRowCount());
  Run(AfterInsert);
}

void TDataSet::EnterInsert(int position) {
  // Remembered for Cancel, which returns to this row.
  returnRowId_ = cur_ >= 0 ? ViewRow(cur_).rowId : 0;
  TRow row;
  row.values.assign(fields_.size(), QVariant());
  if (windowed_) {
    pinned_.reset();
    newRow_ = row;
    newRowAt_ = position;
  } else {
    rows_.insert(rows_.begin() + position, row);
  }
  cur_ = activeRow_ = position;
  editValues_ = row.values;
  InitNewRecord(editValues_);
  // Cleared after InitNewRecord, so its starting values do not count as a change and
  // CheckBrowseMode drops an untouched new row. Values that OnNewRecord sets through
  // SetActiveValue come later and do count.
  modified_ = false;
  bof_ = eof_ = false;
  SetState(TDataSetState::dsInsert);
  Notify(TDataEvent::deDataSetChange);
  Run(OnNewRecord);
}

void TDataSet::CheckRequiredFields() const {
  for (const auto& field : fields_)
    if (field->Required() && editValues_[field->Index()].isNull())
      Fail(QStringLiteral("Field '%1' must have a value").arg(field->FieldName()));
}

// Sources first hand in what they hold, BeforePost may then still alter values, and only after
// that are required fields checked. If a check or the write throws, state and buffer are
// untouched, so the values can be corrected and posted again.
void TDataSet::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  UpdateRecord();
  Run(BeforePost);
  CheckRequiredFields();
  const bool inserting = state_ == TDataSetState::dsInsert;
  qint64 rowId = ViewRow(cur_).rowId;
  if (inserting) rowId = WriteInsert(editValues_);
  else WriteUpdate(rowId, editValues_);
  const int oldRow = cur_;
  // The old copy goes before the row is placed again: a changed value may belong elsewhere in the
  // order, and the row would otherwise stand in the view twice.
  if (inserting) RemoveNewRow();
  else if (!windowed_) rows_.erase(rows_.begin() + cur_);
  if (windowed_) RecountView();
  // Read back from the store, so that place and filter are judged by what was really stored.
  std::optional<TRow> fresh = ReadRow(rowId);
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  editValues_.clear();
  if (fresh && InRange(*fresh) && Accepts(*fresh)) {
    if (windowed_) {
      cur_ = PositionInView(*fresh);
    } else {
      const int position = InsertPosition(*fresh);
      rows_.insert(rows_.begin() + position, std::move(*fresh));
      cur_ = position;
    }
  } else {  // the row left the view: the one after it becomes current
    cur_ = ViewRowCount() == 0 ? -1 : std::min(oldRow, ViewRowCount() - 1);
  }
  activeRow_ = cur_;
  bof_ = eof_ = false;
  HoldCurrent();
  Notify(TDataEvent::deUpdateState);
  Notify(TDataEvent::deDataSetChange);
  Run(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Run(BeforeCancel);
  if (state_ == TDataSetState::dsInsert) {
    // Removed before the search, so that the position FindRow returns no longer counts it.
    RemoveNewRow();
    const int back = FindRow(returnRowId_);
    // When the earlier row is gone, or there was none, the new row's position is kept, clamped to
    // the view.
    cur_ = back >= 0 ? back : (ViewRowCount() == 0 ? -1 : std::min(cur_, ViewRowCount() - 1));
    activeRow_ = cur_;
  }
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  editValues_.clear();
  HoldCurrent();
  Notify(TDataEvent::deUpdateState);
  Notify(TDataEvent::deDataSetChange);
  Run(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted has no stored record yet, so deleting it means cancelling.
  if (state_ == TDataSetState::dsInsert) return Cancel();
  if (RecordCount() == 0) Fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
  if (!CanModify()) Fail(QStringLiteral("Cannot modify a read-only dataset"));
  Run(BeforeDelete);
  WriteDelete(ViewRow(cur_).rowId);
  const bool wasEditing = state_ == TDataSetState::dsEdit;
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  editValues_.clear();
  if (windowed_) RecountView();
  else rows_.erase(rows_.begin() + cur_);
  // The next row moves up into the same position. After the last of five rows is deleted, cur_
  // goes from 4 to 3; after the only row, to -1.
  cur_ = ViewRowCount() == 0 ? -1 : std::min(cur_, ViewRowCount() - 1);
  activeRow_ = cur_;
  bof_ = eof_ = false;
  HoldCurrent();
  if (wasEditing) Notify(TDataEvent::deUpdateState);
  Notify(TDataEvent::deDataSetChange);
  Run(AfterDelete);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Reload(true);
}

// Too long a list fails before any field is set; a shorter one leaves the remaining fields as they
// are.
void TDataSet::SetFieldsByPosition(const QVariantList& values) {
  if (values.size() > FieldCount())
    Fail(QStringLiteral("%1 values for %2 fields").arg(values.size()).arg(FieldCount()));
  for (qsizetype i = 0; i < values.size(); ++i) {
    TField& field = *fields_[i];
    if (values[i].isNull() && field.ReadOnly()) continue;  // an auto-increment field numbers itself
    field.SetValue(values[i]);
  }
}

void TDataSet::InsertRecord(const QVariantList& values) {
  Insert();
  SetFieldsByPosition(values);
  Post();
}

void TDataSet::AppendRecord(const QVariantList& values) {
  Append();
  SetFieldsByPosition(values);
  Post();
}

// Settles a pending edit: a changed record is posted, an untouched one cancelled. If Post throws,
// the caller's move or reload does not take place.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  Notify(TDataEvent::deCheckBrowseMode);
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  // Must come before modified_ is read, because a source may hand in its change only now.
  UpdateRecord();
  if (modified_) Post();
  else Cancel();
}

void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    Fail(QStringLiteral("Dataset not in edit or insert mode"));
  Notify(TDataEvent::deUpdateRecord);
}

// Of nested calls only the last one notifies. Notify drops events while controls are disabled, so
// these two make up for those missed. A call without a matching disable does nothing.
void TDataSet::EnableControls() {
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  Notify(TDataEvent::deUpdateState);
  Notify(TDataEvent::deDataSetChange);
}

// Positions outside the view give a null value instead of an error. During an edit the current row
// answers from the buffer, so unposted changes show.
QVariant TDataSet::RowValue(int row, int field) const {
  if (row < 0 || row >= ViewRowCount() || field < 0 || field >= FieldCount()) return {};
  if (row == cur_ && (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)) return editValues_[field];
  const TRow& held = ViewRow(row);
  return field < static_cast<int>(held.values.size()) ? held.values[field] : QVariant();
}

// Changes only which row the fields show; cur_ stays and no event is sent.
void TDataSet::SetActiveRow(int row) {
  activeRow_ = ViewRowCount() == 0 ? -1 : std::clamp(row, 0, ViewRowCount() - 1);
}

QVariant TDataSet::ActiveValue(int field) const {
  // While a filter event runs, the row under test goes before the active row.
  if (probe_) return probe_->values[field];
  return RowValue(activeRow_, field);
}

void TDataSet::SetActiveValue(TField& field, const QVariant& value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    Fail(QStringLiteral("Dataset not in edit or insert mode"));
  if (field.ReadOnly()) Fail(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
  // Another row may have been made active; the write goes to the current record, so reading the
  // field afterwards must show that one.
  activeRow_ = cur_;
  editValues_[field.Index()] = value;
  modified_ = true;
  Notify(TDataEvent::deFieldChange, &field);
}

// A derived class that allows changes has to override these three.
qint64 TDataSet::WriteInsert(const std::vector<QVariant>&) { Fail(QStringLiteral("Cannot modify a read-only dataset")); }
void TDataSet::WriteUpdate(qint64, const std::vector<QVariant>&) { Fail(QStringLiteral("Cannot modify a read-only dataset")); }
void TDataSet::WriteDelete(qint64) { Fail(QStringLiteral("Cannot modify a read-only dataset")); }

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::DataEvent(TDataEvent event, TField* field) { Notify(event, field); }

void TDataSet::Notify(TDataEvent event, TField* field) {
  if (disableCount_ > 0) return;
  // A handler may attach or detach sources, so the loop runs over a copy and looks each one up
  // again before the call; a source removed meanwhile is not touched.
  const auto sources = sources_;
  for (TDataSource* source : sources)
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) source->DataEvent(event, field);
}

}  // namespace kw::db
