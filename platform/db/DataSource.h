#pragma once
// TDataSource connects a data set to data-aware controls through data links. A TDataLink sees the
// data set through a window of BufferCount rows (RecordCount of them filled) that follows the
// current record; ActiveRecord is the current record's place in that window, and setting it lets
// the link read another row of the window without moving the data set (put it back afterwards).
// TFieldDataLink serves a control bound to one field. Neither owns the other: a data source or link
// that is destroyed detaches itself; pointers are the owner's (window or data module) to keep valid.

#include <QString>
#include <functional>
#include <vector>

#include "platform/db/DataSet.h"

namespace kw::db {

class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataSet = nullptr);
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource();

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);  // links see the switch as an active and data set change
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TDataSetState State() const;
  // Puts the data set into edit state when AutoEdit allows it and it is browsing.
  void Edit();

  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // Used by TDataSet and TDataLink.
  void DataEvent(TDataEvent event, TField* field);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void DataSetDestroyed() { dataSet_ = nullptr; NotifyActive(); }

 private:
  void NotifyActive();

  TDataSet* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  TDataSetState lastState_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const;                 // a data set is attached and open
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  int RecordCount() const;             // filled rows of the window
  int ActiveRecord() const;            // current row's place in the window; -1 when none
  void SetActiveRecord(int record);

  // Starts editing through the data source (AutoEdit); true when the data set is then editing.
  bool Edit();
  void UpdateRecord();

  // Used by TDataSource.
  void DataEvent(TDataEvent event, TField* field);
  void SourceChanged();

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TField* field) {}
  int FirstRow() const { return first_; }

 private:
  int AdjustWindow();  // keeps the current row inside the window; returns how far it moved
  void UpdateState();

  TDataSource* dataSource_ = nullptr;
  int bufferCount_ = 1;
  int first_ = 0;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

// The link of a control bound to one field: the control shows Field() on OnDataChange, marks its own
// edits with Modified(), and writes them into the field in OnUpdateData (called before a post).
class TFieldDataLink : public TDataLink {
 public:
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  TField* Field() const { return field_; }
  bool CanModify() const;
  bool IsModified() const { return modified_; }
  void Modified() { modified_ = true; }
  void Reset();  // drops the control's pending edit and shows the field again

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  QString fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace kw::db
