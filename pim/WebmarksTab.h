#pragma once
// The Webmarks tab of the main window: the webmark list in name, address or category order, the
// search view over the search query, the webmark dialog, and the proxy list whose chosen entry is
// put in front of every address opened in the desktop's browser. The proxy list lives in
// proxies.txt beside the program: read when the window is made, written whole when it closes.

#include <functional>

#include "controls/FeatureTab.h"
#include "platform/text/CodePages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace kw::db {
class TDataSet;
class TDataSource;
class TQuery;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBGrid;
}
namespace kw::words {
class TkwRichEdit;
}

// What the tab uses of the data module, and the main window's staging editor the list prints from.
struct TWebmarksData {
  kw::db::TTable* WebMarksTbl;
  kw::db::TDataSource* WebMarksSrc;
  kw::db::TQuery* WmQuery;
  kw::words::TkwRichEdit* RichEditLoad;
};

// The address handed to the browser: an address with a scheme ("xyz://", any case) as typed, one
// beginning with "ftp." after "ftp://", any other after "http://"; `proxy` goes in front unchanged.
// A scheme without "//" (mailto:, tel:, news:) is kept as typed, without the proxy.
QString WebmarkAddress(const QString& url, const QString& proxy);

class TWebmarksTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`; `data` answers the data module's share, which exists from
  // the first showing on.
  TWebmarksTab(TTabSheet* sheet, std::function<TWebmarksData()> data, QObject* owner);

  // Reads proxies.txt.
  void FormCreate() override;
  // Binds the grid and sorts by category.
  void FormShow() override;
  // Writes proxies.txt; a failure is reported and closing goes on.
  void FormClose() override;

  void WmBtnAddClick();
  void WmBtnEditClick();
  void WmBtnDeleteClick();
  void WmBtnPrintClick();
  void WmComboBoxSortChange();
  void WmCheckBoxSearchClick();
  void WmBtnSearchClick();
  void WmDBGridDblClick();
  void CmBxProxyExit();
  void BtnDelProxyClick();

  // The proxy entries in their sorted order.
  QStringList Proxies() const;

  QToolButton *WmBtnAdd, *WmBtnDelete, *WmBtnEdit, *WmBtnPrint, *WmBtnSearch;
  QLabel* WmLabelSort;
  QComboBox* WmComboBoxSort;
  QCheckBox* WmCheckBoxSearch;
  QLineEdit* WmEditSearch;
  QComboBox* CmBxProxy;
  QPushButton* BtnDelProxy;
  kw::dbctrls::TDBGrid* WmDBGrid;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The data set the grid shows: the table, or the query in the search view.
  kw::db::TDataSet& Shown() const;
  bool Searching() const;
  // Runs the webmark dialog on the record the table was just put into append or edit state.
  void RunEntryForm();
  // Adds `proxy` in its sorted place unless an entry equals it without regard to case.
  void AddProxy(const QString& proxy);
  int ProxyIndex(const QString& proxy) const;
  QString ProxiesFile() const;
  // True while the field still shows the entry just deleted and the user has not entered anything since.
  bool ShowsDeletedProxy() const;
  // The proxy put in front of an opened address: the field's text, unless it is the deleted entry.
  QString ProxyInUse() const;

  std::function<TWebmarksData()> data_;
  QString deletedProxy_;
  bool deletedProxyShown_ = false;
  // How proxies.txt was written: saving keeps it.
  kw::text::TextEncoding proxiesEncoding_ = kw::text::TextEncoding::Ansi;
};
