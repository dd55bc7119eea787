#pragma once
// The Reference tab of the main window: the list of reference documents (named rich-text documents
// in refdocs beside the settings record) with the viewer and the maintenance window, and the
// computer information and fax log buttons of other features. Whatever filter a window of this tab
// puts on refdocs, the settings record's filter is back when it ends, also after an error.

#include <functional>

#include "controls/FeatureTab.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QToolButton;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db

// What the tab uses of the data module and the main window.
struct TReferenceLinks {
  kw::db::TTable* RefDocTbl;
  kw::db::TDataSource* RefDocSrc;
  std::function<void()> ActivateWordsTab;
  // WpBtnFileNewClick: a new document becomes the current one.
  std::function<void()> NewDocument;
  // Pastes the clipboard into the current document editor.
  std::function<void()> PasteIntoDocument;
};

// Sets the refdocs filter to `filter` and puts the settings record's filter back when it goes.
class TRefDocFilter {
 public:
  TRefDocFilter(kw::db::TTable& table, const QString& filter);
  ~TRefDocFilter();
  TRefDocFilter(const TRefDocFilter&) = delete;
  TRefDocFilter& operator=(const TRefDocFilter&) = delete;
  static void SetupRecordOnly(kw::db::TTable& table);

 private:
  kw::db::TTable& table_;
};

class TReferenceTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`; `links` answers the data module's share, which exists from
  // the first showing on.
  TReferenceTab(TTabSheet* sheet, std::function<TReferenceLinks()> links, QObject* owner);

  // Fills the reference list from refdocs.
  void FormShow() override;

  void RfBtnDocSrchClick();
  void BtnRefDocFileClick();
  // The computer information windows, also opened from the tray menu.
  void BtnSysInfoClick();
  void BtnMemInfoClick();
  void BtnDrvInfoClick();
  void BtnVidInfoClick();

  // The reference list: adds a name in its sorted place; removes the first entry equal to a name
  // without regard to case.
  void AddDocumentName(const QString& name);
  void RemoveDocumentName(const QString& name);
  QStringList DocumentNames() const;

  // The fax logs and the fax viewing windows of the fax feature.
  std::function<void()> SentFaxLog, ViewSentFaxes, RecvFaxLog, ViewRecvFaxes;

  QGroupBox *GpBxRefDocs, *GpBxSysInfo, *GpBxSendFax, *GpBxRecvFax;
  QComboBox* RfCmBxDocs;
  QToolButton* RfBtnDocSrch;
  QPushButton *BtnRefDocFile, *BtnSysInfo, *BtnMemInfo, *BtnDrvInfo, *BtnVidInfo, *BtnSentFaxLog, *BtnViewSentFaxes, *BtnRecvFaxLog,
      *BtnViewRecvFaxes;

 private:
  std::function<TReferenceLinks()> links_;
};
