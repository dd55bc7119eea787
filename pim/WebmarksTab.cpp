/*
 * Shows the webmarks in a grid and opens, adds, edits, deletes and searches them. One data source
 * feeds the grid, and the search box switches it between the table and the query; Searching and
 * Shown read the view from that source, not from a flag. The handlers ask data_ for the data
 * module's pointers when they run, because the constructor is too early for them. The proxy list
 * lives in the items of CmBxProxy, sorted and free of entries that differ only in case: FormCreate
 * loads it, leaving the field or BtnDelProxy changes it, and FormClose saves it.
 */
#include "pim/WebmarksTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ExtPage.h"
#include "controls/SpeedButton.h"
#include "pim/BrowseGuard.h"
#include "pim/WmEntryForm.h"
#include "pim/WmPrtForm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Query.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/SortKey.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/files/AtomicReplace.h"
#include "platform/shell/Shell.h"
#include "platform/text/CodePages.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::db::TDataSet;
using kw::ui::Named;

namespace {

// Looked up by the position in WmComboBoxSort, so the order must match its items.
const char* const kWebmarkSortIndexes[] = {"wmname", "wmaddress", "wmcategory"};
// Serves both as the sort shown at first and as the highest valid position in kWebmarkSortIndexes.
constexpr int kCategorySort = 2;

}  // namespace

QString WebmarkAddress(const QString& url, const QString& proxy) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (scheme.match(url).hasMatch()) return proxy + url;
  // mailto:, tel:, news: and their kind have no "//"; a host name has a dot and a port has figures
  // ("a.org:8080", "localhost:8080"). Such addresses are not fetched, so no proxy goes in front.
  static const QRegularExpression opaqueScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+-]*:(?!\\d+(/|$))"));
  if (opaqueScheme.match(url).hasMatch()) return url;
  if (url.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive)) return proxy + QStringLiteral("ftp://") + url;
  return proxy + QStringLiteral("http://") + url;
}

// Only builds and connects the controls. It must not call data_, so the grid gets its data source
// later, in FormShow.
TWebmarksTab::TWebmarksTab(TTabSheet* sheet, std::function<TWebmarksData()> data, QObject* owner)
    : TFeatureTab(sheet, owner), data_(std::move(data)) {
  auto* page = new QVBoxLayout(sheet);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* panel = Named<QWidget>("WmPanel", sheet);
  panel->setFixedHeight(60);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);

  auto* first = new QHBoxLayout;
  first->setSpacing(1);
  // Each call appends to the row, so the order of the calls is the order on screen.
  const auto button = [&](const char* name, const char* hint, const char* icon) {
    QToolButton* b = SpeedButton(panel, name, QString::fromLatin1(hint), icon);
    first->addWidget(b);
    return b;
  };
  WmBtnAdd = button("WmBtnAdd", "Add a new webmark", "bookmark-new");
  WmBtnDelete = button("WmBtnDelete", "Delete this webmark", "edit-delete");
  WmBtnEdit = button("WmBtnEdit", "Edit this webmark", "document-properties");
  WmBtnPrint = button("WmBtnPrint", "Print a list of webmarks", "document-print");
  first->addSpacing(16);
  WmLabelSort = Named<QLabel>("WmLabelSort", QStringLiteral("Sort by:"), panel);
  WmComboBoxSort = Named<QComboBox>("WmComboBoxSort", panel);
  WmComboBoxSort->addItems({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Category")});
  first->addWidget(WmLabelSort);
  first->addWidget(WmComboBoxSort);
  first->addSpacing(16);
  WmCheckBoxSearch = Named<QCheckBox>("WmCheckBoxSearch", QStringLiteral("Search For:"), panel);
  WmEditSearch = Named<QLineEdit>("WmEditSearch", panel);
  // The search field and its button start disabled to agree with the unchecked box; from then on
  // WmCheckBoxSearchClick keeps them in step.
  WmEditSearch->setEnabled(false);
  WmEditSearch->setMinimumWidth(160);
  WmBtnSearch = SpeedButton(panel, "WmBtnSearch", QStringLiteral("Begin the Search"), "edit-find");
  WmBtnSearch->setEnabled(false);
  first->addWidget(WmCheckBoxSearch);
  first->addWidget(WmEditSearch);
  first->addWidget(WmBtnSearch);
  first->addStretch(1);
  rows->addLayout(first);

  auto* second = new QHBoxLayout;
  auto* proxyLabel = Named<QLabel>("WmLabelProxy", QStringLiteral("Proxy"), panel);
  CmBxProxy = Named<QComboBox>("CmBxProxy", panel);
  CmBxProxy->setEditable(true);
  // Without this, Enter would let the combo add the text itself, past the sorting and the
  // duplicate check in AddProxy.
  CmBxProxy->setInsertPolicy(QComboBox::NoInsert);
  CmBxProxy->setMaxVisibleItems(12);
  CmBxProxy->setMinimumWidth(260);
  CmBxProxy->installEventFilter(this);
  BtnDelProxy = Named<QPushButton>("BtnDelProxy", QStringLiteral("Delete Proxy"), panel);
  second->addWidget(proxyLabel);
  second->addWidget(CmBxProxy);
  second->addWidget(BtnDelProxy);
  second->addStretch(1);
  rows->addLayout(second);
  page->addWidget(panel);

  WmDBGrid = Named<kw::dbctrls::TDBGrid>("WmDBGrid", sheet);
  WmDBGrid->SetReadOnly(true);
  WmDBGrid->setShowGrid(false);
  WmDBGrid->horizontalHeader()->setStretchLastSection(true);
  QFont bold = WmDBGrid->horizontalHeader()->font();
  bold.setBold(true);
  WmDBGrid->horizontalHeader()->setFont(bold);
  WmDBGrid->SetColumns({{QStringLiteral("Name"), QStringLiteral("Name"), 220},
                        {QStringLiteral("URL"), QStringLiteral("Address (URL)"), 300},
                        {QStringLiteral("Category"), QStringLiteral("Category"), 110},
                        {QStringLiteral("Notes"), QStringLiteral("Notes"), 0}});
  WmDBGrid->installEventFilter(this);
  page->addWidget(WmDBGrid, 1);

  connect(WmBtnAdd, &QToolButton::clicked, this, &TWebmarksTab::WmBtnAddClick);
  connect(WmBtnDelete, &QToolButton::clicked, this, &TWebmarksTab::WmBtnDeleteClick);
  connect(WmBtnEdit, &QToolButton::clicked, this, &TWebmarksTab::WmBtnEditClick);
  connect(WmBtnPrint, &QToolButton::clicked, this, &TWebmarksTab::WmBtnPrintClick);
  // The activated and clicked signals report the user's actions only. Code that calls setChecked
  // or setCurrentIndex does not run the handlers, which is why WmBtnAddClick calls
  // WmCheckBoxSearchClick itself.
  connect(WmComboBoxSort, &QComboBox::activated, this, &TWebmarksTab::WmComboBoxSortChange);
  connect(WmCheckBoxSearch, &QCheckBox::clicked, this, &TWebmarksTab::WmCheckBoxSearchClick);
  connect(WmBtnSearch, &QToolButton::clicked, this, &TWebmarksTab::WmBtnSearchClick);
  // WmEditSearchKeyPress: Enter runs the search.
  connect(WmEditSearch, &QLineEdit::returnPressed, this, &TWebmarksTab::WmBtnSearchClick);
  connect(WmDBGrid, &QAbstractItemView::doubleClicked, this, &TWebmarksTab::WmDBGridDblClick);
  connect(BtnDelProxy, &QPushButton::clicked, this, &TWebmarksTab::BtnDelProxyClick);
  // Typing or picking an entry ends the deleted state. The textEdited signal is not sent for
  // setEditText, so text put back by code does not end it.
  const auto userEntry = [this] { deletedProxyShown_ = false; };
  connect(CmBxProxy->lineEdit(), &QLineEdit::textEdited, this, userEntry);
  connect(CmBxProxy, &QComboBox::activated, this, userEntry);
}

bool TWebmarksTab::eventFilter(QObject* watched, QEvent* event) {
  // Opening the drop-down list is not leaving the combo.
  if (watched == CmBxProxy && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    // The event still goes on to the base class and the combo, which has its own work to do on
    // losing the focus.
    CmBxProxyExit();
  } else if (watched == WmDBGrid && event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // The key also works in the search view, where the Delete button is disabled; the last part of
    // WmBtnDeleteClick serves that case. Returning true keeps the key from the grid.
    WmBtnDeleteClick();  // WmDBGridKeyDown
    return true;
  }
  return TFeatureTab::eventFilter(watched, event);
}

// ---- proxies

QString TWebmarksTab::ProxiesFile() const { return DataDir() + QStringLiteral("proxies.txt"); }

int TWebmarksTab::ProxyIndex(const QString& proxy) const {
  for (int i = 0; i < CmBxProxy->count(); ++i)
    if (CmBxProxy->itemText(i).compare(proxy, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TWebmarksTab::AddProxy(const QString& proxy) {
  // Keeps the list free of doubles: with "Abc" present, "abc" is not added and the first spelling
  // stays.
  if (ProxyIndex(proxy) >= 0) return;
  int at = 0;
  while (at < CmBxProxy->count() && kw::db::CompareForOrder(CmBxProxy->itemText(at), proxy) < 0) ++at;
  // Inserting into an empty combo makes the new item current and overwrites the field, so the text
  // is saved and put back.
  const QString typed = CmBxProxy->currentText();
  CmBxProxy->insertItem(at, proxy);
  CmBxProxy->setEditText(typed);
}

QStringList TWebmarksTab::Proxies() const {
  QStringList proxies;
  for (int i = 0; i < CmBxProxy->count(); ++i) proxies.append(CmBxProxy->itemText(i));
  return proxies;
}

void TWebmarksTab::FormCreate() {
  QFile file(ProxiesFile());
  // No readable file means an empty list, and proxiesEncoding_ keeps its default for the next
  // save.
  if (!file.open(QIODevice::ReadOnly)) return;
  // The lines may come in any order and with doubles, as AddProxy sorts them in. The call also
  // sets proxiesEncoding_, which FormClose writes with.
  for (const QString& line : kw::text::TextFileLines(file.readAll(), &proxiesEncoding_)) AddProxy(line);
  // The first entry in sorted order is thus in use from the start, until the user changes the
  // field.
  if (CmBxProxy->count() > 0) CmBxProxy->setCurrentIndex(0);
}

void TWebmarksTab::FormClose() {
  try {
    // Saves the items of the list, not the field: typed text is included only once CmBxProxyExit
    // has added it.
    kw::files::WriteFileAtomically(ProxiesFile(), kw::text::TextFileOfLines(Proxies(), proxiesEncoding_));
  } catch (const std::exception& error) {
    kw::ui::ShowMessage(QStringLiteral("Cannot save the proxy list: %1").arg(QString::fromUtf8(error.what())));
  }
}

bool TWebmarksTab::ShowsDeletedProxy() const {
  // Both parts are needed. After "p1" is deleted the field still shows "p1" and this is true; if
  // the user types "p1" anew, the flag is down, and the text counts as a proxy again.
  return deletedProxyShown_ && CmBxProxy->currentText().compare(deletedProxy_, Qt::CaseInsensitive) == 0;
}

QString TWebmarksTab::ProxyInUse() const { return ShowsDeletedProxy() ? QString() : CmBxProxy->currentText(); }

void TWebmarksTab::CmBxProxyExit() {
  // The deleted text stays in the field; only the user's own entry brings it back.
  if (ShowsDeletedProxy()) return;
  // A pasted line break would split the item in two in proxies.txt.
  const QString typed = CmBxProxy->currentText();
  const QString proxy = TSettingsLines::SingleLine(typed);
  // The field must show the same text as the stored entry, because ProxyIndex looks up the field's
  // text when the entry is to be deleted.
  if (proxy != typed) CmBxProxy->setEditText(proxy);
  AddProxy(proxy);
}

void TWebmarksTab::BtnDelProxyClick() {
  // Taken before removeItem, which puts another entry's text in the field when the removed item
  // was the current one.
  const QString typed = CmBxProxy->currentText();
  const int index = ProxyIndex(typed);
  // Text that is not in the list has nothing to delete, and an earlier deleted state stays as it
  // is.
  if (index < 0) return;
  CmBxProxy->removeItem(index);
  CmBxProxy->setEditText(typed);
  deletedProxy_ = typed;
  // Without this mark, the next time the field loses the focus CmBxProxyExit would add the entry
  // again, and ProxyInUse would go on using it.
  deletedProxyShown_ = true;
}

// ---- the list

void TWebmarksTab::FormShow() {
  const TWebmarksData data = data_();
  WmDBGrid->SetDataSource(data.WebMarksSrc);
  WmComboBoxSort->setCurrentIndex(kCategorySort);
}

TDataSet& TWebmarksTab::Shown() const { return *data_().WebMarksSrc->DataSet(); }

bool TWebmarksTab::Searching() const {
  const TWebmarksData data = data_();
  return data.WebMarksSrc->DataSet() == data.WmQuery;
}

void TWebmarksTab::RunEntryForm() {
  const TWebmarksData data = data_();
  {
    // Declared before the form, so it is destroyed after it, also when the dialog throws. The
    // block ends both before the table is refreshed.
    TBrowseGuard guard(*data.WebMarksTbl);
    TWmEntryForm form(data.WebMarksSrc, Sheet()->window());
    kw::ui::ShowModal(form);
  }
  data.WebMarksTbl->Refresh();
}

void TWebmarksTab::WmBtnAddClick() {
  // The tray adds while a search is shown: the dialog would show the found row and its OK reach no
  // table, so the list goes back to the table first.
  if (Searching()) {
    // The box is unchecked first because the handler reads its state, and setChecked alone does
    // not run the handler.
    WmCheckBoxSearch->setChecked(false);
    WmCheckBoxSearchClick();
  }
  // The record must be open before the dialog appears, since the dialog's fields are bound to it
  // and its OK posts it.
  data_().WebMarksTbl->Append();
  RunEntryForm();
}

void TWebmarksTab::WmBtnEditClick() {
  // Edits the table's current record, not a found one; the button is disabled while the query is
  // shown.
  data_().WebMarksTbl->Edit();
  RunEntryForm();
}

void TWebmarksTab::WmBtnPrintClick() { ShowWmPrtForm(*data_().RichEditLoad, Sheet()->window()); }

void TWebmarksTab::WmBtnDeleteClick() {
  const TWebmarksData data = data_();
  TDataSet& shown = Shown();
  if (shown.IsEmpty()) {
    // In the search view nothing found means nothing to act on.
    if (!Searching())
      kw::ui::MessageDlg(QStringLiteral("No entry to delete!"), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    return;
  }
  // The name is read by position, so the table and the query must both have it as field 1.
  const QString question =
      QStringLiteral("Are you sure you want to delete\r\n") + shown.Fields(1).AsString() + QStringLiteral(" ?");
  if (kw::ui::MessageDlg(question, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) != kw::ui::mrYes)
    return;
  // In the table view the grid's row is the table's current record, so it can be deleted directly.
  if (!Searching()) {
    data.WebMarksTbl->Delete();
    data.WebMarksTbl->Refresh();
    return;
  }
  // The found row is deleted from the table; rows alike in every field are one and the same webmark.
  QVariantList values;
  for (const char* field : {"Name", "URL", "Category", "Notes"})
    values.append(shown.FieldByName(QString::fromLatin1(field)).Value());
  // Locate moves the table to the row that matches in all four fields. If there is none, nothing
  // is deleted, but both views are still brought up to date.
  if (data.WebMarksTbl->Locate(QStringLiteral("Name;URL;Category;Notes"), values)) data.WebMarksTbl->Delete();
  data.WebMarksTbl->Refresh();
  // The query keeps its own result, so it has to run again to drop the deleted row. Its parameters
  // still hold the last search.
  data.WmQuery->Close();
  data.WmQuery->Open();
}

void TWebmarksTab::WmComboBoxSortChange() {
  const int index = WmComboBoxSort->currentIndex();
  // The index is -1 when nothing is selected, which would read outside kWebmarkSortIndexes.
  if (index < 0 || index > kCategorySort) return;
  kw::db::TTable& table = *data_().WebMarksTbl;
  table.SetIndexName(QString::fromLatin1(kWebmarkSortIndexes[index]));
  table.Refresh();
}

void TWebmarksTab::WmCheckBoxSearchClick() {
  const TWebmarksData data = data_();
  const bool searching = WmCheckBoxSearch->isChecked();
  // These controls act on the table, which the grid does not show during a search. The casts give
  // the list one common element type.
  for (QWidget* w : {static_cast<QWidget*>(WmBtnAdd), static_cast<QWidget*>(WmBtnDelete),
                     static_cast<QWidget*>(WmBtnEdit), static_cast<QWidget*>(WmBtnPrint),
                     static_cast<QWidget*>(WmComboBoxSort)})
    w->setEnabled(!searching);
  WmBtnSearch->setEnabled(searching);
  WmEditSearch->setEnabled(searching);
  if (searching) {
    // Switching neither opens nor runs the query; that is left to WmBtnSearchClick.
    data.WebMarksSrc->SetDataSet(data.WmQuery);
    WmEditSearch->setFocus();
  } else {
    WmEditSearch->clear();
    data.WebMarksSrc->SetDataSet(data.WebMarksTbl);
  }
}

void TWebmarksTab::WmBtnSearchClick() {
  if (WmEditSearch->text().isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("Must enter something to search for!"), kw::ui::TMsgDlgType::mtInformation,
                       kw::ui::mbOK);
    WmEditSearch->setFocus();
    return;
  }
  kw::db::TQuery& query = *data_().WmQuery;
  // Closed before the parameters change, so that Open runs it with the new values.
  query.Close();
  // Capitals make "News" and "news" the same pattern.
  const QString pattern = kw::db::LikeContains(WmEditSearch->text().toUpper());
  // One pattern goes to all four places, so the query must have at least four parameters.
  for (int i = 0; i < 4; ++i) query.Params(i).SetValue(pattern);
  query.Open();
}

void TWebmarksTab::WmDBGridDblClick() {
  TDataSet& shown = Shown();
  if (shown.IsEmpty()) return;
  // Reading through Shown makes this work in the table and the search view alike.
  const QString address = WebmarkAddress(shown.FieldByName(QStringLiteral("URL")).AsString(), ProxyInUse());
  // A browser that does not start is said, not passed over in silence.
  if (!kw::shell::OpenDocument(address))
    kw::ui::ShowMessage(QStringLiteral("Cannot open the address\r\n\"%1\"").arg(address));
}
