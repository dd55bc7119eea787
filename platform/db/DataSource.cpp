/*
 * Passes a data set's notices on to the attached links and then to the source's own handlers, and
 * keeps each link's view of the data set in step. A notice enters at TDataSource::DataEvent, and
 * each link turns it into one virtual call, moving its window first where rows may have shifted.
 * Attaching and enabling go through NotifyActive and SourceChanged instead, which start a link
 * over. Links act on the cached flags active_ and editing_, so UpdateState has to see a change of
 * state before other events get through.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

namespace kw::db {
namespace {

bool IsEditing(TDataSetState state) { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }

}  // namespace

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // Walks a copy, because SetDataSource(nullptr) calls back into RemoveLink, which erases from
  // links_.
  const auto links = links_;
  for (TDataLink* link : links) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  NotifyActive();
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  NotifyActive();
}

TDataSetState TDataSource::State() const {
  return dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit() {
  // State() is dsBrowse only with a data set attached and the source enabled, so dataSet_ needs no
  // test of its own.
  if (autoEdit_ && State() == TDataSetState::dsBrowse) dataSet_->Edit();
}

void TDataSource::NotifyActive() {
  // A link's reaction may detach or destroy other links. The copy keeps the walk valid, and
  // looking each pointer up in links_ skips those that went meanwhile without touching them.
  const auto links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->SourceChanged();
  if (State() != lastState_) {
    lastState_ = State();
    if (OnStateChange) OnStateChange(*this);
  }
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  // Notices are dropped while disabled; SetEnabled(true) makes up for them, as NotifyActive has
  // the links start over.
  if (!enabled_) return;
  const auto links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, field);
  switch (event) {
    case TDataEvent::deUpdateState:
      if (State() != lastState_) {
        lastState_ = State();
        if (OnStateChange) OnStateChange(*this);
      }
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      // Only a field change names its field; null tells the handler that the whole record may
      // differ.
      if (OnDataChange) OnDataChange(*this, event == TDataEvent::deFieldChange ? field : nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddLink(this);
  SourceChanged();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Active() const {
  return dataSource_ && dataSource_->Enabled() && DataSet() && DataSet()->Active();
}

void TDataLink::SourceChanged() {
  // Another data set (or none): the link starts over, as after a close and an open.
  if (active_) {
    // Dropping active_ first makes UpdateState see a change even when both the old and the new
    // data set are open, so ActiveChanged runs once for the end and once for the start.
    active_ = false;
    editing_ = false;
    ActiveChanged();
  }
  UpdateState();
  if (active_) DataSetChanged();
}

void TDataLink::UpdateState() {
  const bool active = Active();
  if (active != active_) {
    active_ = active;
    first_ = 0;
    // The window is placed before ActiveChanged, so that an override already finds the current row
    // inside it.
    if (active_) AdjustWindow();
    ActiveChanged();
  }
  const bool editing = active_ && !readOnly_ && IsEditing(DataSet()->State());
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::SetBufferCount(int count) {
  bufferCount_ = std::max(count, 1);
  if (active_) AdjustWindow();
}

int TDataLink::AdjustWindow() {
  const TDataSet* dataSet = DataSet();
  const int old = first_;
  const int count = dataSet ? dataSet->ViewRowCount() : 0;
  const int cur = dataSet ? dataSet->CurrentRow() : -1;
  if (cur < 0) {
    first_ = 0;
  } else {
    // With 5 rows from first_ 0, moving to row 7 of 8 gives 7 - 5 + 1 = 3, so rows 3 to 7 show. If
    // the view then shrinks to 6 rows with row 4 current, 3 + 5 exceeds 6 and first_ falls back to
    // 1, leaving no blank rows at the end.
    if (cur < first_) first_ = cur;
    else if (cur >= first_ + bufferCount_) first_ = cur - bufferCount_ + 1;
    if (first_ + bufferCount_ > count) first_ = std::max(0, count - bufferCount_);
  }
  return first_ - old;
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  return std::clamp(DataSet()->ViewRowCount() - first_, 0, bufferCount_);
}

int TDataLink::ActiveRecord() const {
  if (!active_ || DataSet()->ActiveRow() < 0) return -1;
  return DataSet()->ActiveRow() - first_;
}

void TDataLink::SetActiveRecord(int record) {
  if (active_) DataSet()->SetActiveRow(first_ + record);
}

bool TDataLink::Edit() {
  if (active_ && !readOnly_ && !editing_) dataSource_->Edit();
  // editing_ is read after the call: it has changed only if the data set's deUpdateState came back
  // through UpdateState meanwhile.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // Writing a field may bring another update request to this link; the flag ends that recursion.
  // It is cleared on an exception too, or later updates would be ignored.
  if (updating_) return;
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
  // Handled before the active_ test, since this is the event that turns active_ on.
  if (event == TDataEvent::deUpdateState) return UpdateState();
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
      return RecordChanged(field);
    case TDataEvent::deRecordChange:
      return RecordChanged(nullptr);
    case TDataEvent::deDataSetChange:
      AdjustWindow();
      return DataSetChanged();
    case TDataEvent::deDataSetScroll:
      return DataSetScrolled(AdjustWindow());
    case TDataEvent::deLayoutChange:
      AdjustWindow();
      return LayoutChanged();
    case TDataEvent::deUpdateRecord:
      return UpdateRecord();
    case TDataEvent::deCheckBrowseMode:
      return CheckBrowseMode();
    case TDataEvent::deFocusControl:
      return FocusControl(field);
    default:
      return;
  }
}

void TFieldDataLink::SetFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  // The pointer belongs to the data set, so it is looked up anew at each opening, closing and
  // layout change. An unknown name gives nullptr.
  field_ = Active() && !fieldName_.isEmpty() ? DataSet()->FindField(fieldName_) : nullptr;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A change to another field leaves the control's pending edit alone; null stands for the whole
  // record.
  if (field && field != field_) return;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && OnUpdateData) OnUpdateData();
  modified_ = false;
}

}  // namespace kw::db
