/*
 * Builds the reference tab: a list of document names, buttons for computer information and buttons
 * for the fax logs. The list holds names only; a document is opened by filtering the shared
 * refdocs table to it and showing a modal window over that table. TRefDocFilter brackets each such
 * use and puts the table back on the settings record, which the rest of the program reads from it.
 * FormShow fills the list, and the maintenance window keeps it current through AddDocumentName and
 * RemoveDocumentName.
 */
#include "pim/ReferenceTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ExtPage.h"
#include "controls/SpeedButton.h"
#include "pim/RefDocFileForm.h"
#include "pim/RefDocForm.h"
#include "platform/db/Query.h"
#include "platform/db/SortKey.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "utilities/InfoDrivesFrm.h"
#include "utilities/InfoMemFrm.h"
#include "utilities/InfoSysFrm.h"
#include "utilities/InfoVidFrm.h"

using kw::ui::Named;

// Holds the filter for the life of a scope. The table is kept by reference and must outlive the
// object.
TRefDocFilter::TRefDocFilter(kw::db::TTable& table, const QString& filter) : table_(table) {
  table_.SetFilter(filter);
  table_.SetFiltered(true);
}

// Goes back to the settings record, not to the filter found at construction, so these objects are
// not meant to be nested. As a destructor it also runs when a modal window ends by exception.
TRefDocFilter::~TRefDocFilter() { SetupRecordOnly(table_); }

// Static, so that the viewer can return to the settings record early, while the caller's filter
// object still exists.
void TRefDocFilter::SetupRecordOnly(kw::db::TTable& table) {
  table.SetFilter(QStringLiteral("RecordName = 'SetupRecord'"));
  table.SetFiltered(true);
}

// The links come as a function and are asked for at each use, so the table and source need not
// exist yet when the tab is built.
TReferenceTab::TReferenceTab(TTabSheet* sheet, std::function<TReferenceLinks()> links, QObject* owner)
    : TFeatureTab(sheet, owner), links_(std::move(links)) {
  auto* page = new QGridLayout(sheet);
  page->setContentsMargins(12, 12, 12, 12);
  page->setSpacing(12);
  const auto group = [&](const char* name, const char* title, int row, int column, int span) {
    auto* box = Named<QGroupBox>(name, QString::fromLatin1(title), sheet);
    page->addWidget(box, row, column, 1, span);
    return box;
  };
  const auto button = [](QGroupBox* box, const char* name, const char* caption) {
    auto* b = Named<QPushButton>(name, QString::fromLatin1(caption), box);
    b->setEnabled(false);  // the window behind it comes with its own feature
    return b;
  };

  GpBxRefDocs = group("GpBxRefDocs", "Reference documents", 0, 0, 2);
  RfCmBxDocs = Named<QComboBox>("RfCmBxDocs", GpBxRefDocs);
  RfCmBxDocs->setMaxVisibleItems(16);
  RfCmBxDocs->setMinimumWidth(280);
  QFont font = RfCmBxDocs->font();
  font.setPointSize(10);
  RfCmBxDocs->setFont(font);
  RfBtnDocSrch = SpeedButton(GpBxRefDocs, "RfBtnDocSrch", QStringLiteral("Display this document"), "x-office-document");
  BtnRefDocFile = Named<QPushButton>("BtnRefDocFile", QStringLiteral("    Add - Edit - Delete"), GpBxRefDocs);
  BtnRefDocFile->setToolTip(QStringLiteral("Reference document file maintenance"));
  auto* docs = new QHBoxLayout(GpBxRefDocs);
  docs->addWidget(RfCmBxDocs, 1);
  docs->addWidget(RfBtnDocSrch);
  docs->addSpacing(16);
  docs->addWidget(BtnRefDocFile);

  GpBxSysInfo = group("GpBxSysInfo", "Computer Information", 1, 0, 2);
  BtnSysInfo = Named<QPushButton>("BtnSysInfo", QStringLiteral("System Information"), GpBxSysInfo);
  BtnSysInfo->setToolTip(QStringLiteral("User, Windows and CPU information"));
  BtnMemInfo = Named<QPushButton>("BtnMemInfo", QStringLiteral("Memory Information"), GpBxSysInfo);
  BtnDrvInfo = Named<QPushButton>("BtnDrvInfo", QStringLiteral("Drives Information"), GpBxSysInfo);
  BtnVidInfo = Named<QPushButton>("BtnVidInfo", QStringLiteral("Video Information"), GpBxSysInfo);
  auto* info = new QHBoxLayout(GpBxSysInfo);
  for (QPushButton* b : {BtnSysInfo, BtnMemInfo, BtnDrvInfo, BtnVidInfo}) info->addWidget(b);

  GpBxSendFax = group("GpBxSendFax", "Sent Faxes", 2, 0, 1);
  BtnSentFaxLog = button(GpBxSendFax, "BtnSentFaxLog", "View Log");
  BtnViewSentFaxes = button(GpBxSendFax, "BtnViewSentFaxes", "View Faxes");
  auto* sent = new QVBoxLayout(GpBxSendFax);
  sent->addWidget(BtnSentFaxLog);
  sent->addWidget(BtnViewSentFaxes);

  GpBxRecvFax = group("GpBxRecvFax", "Received Faxes", 2, 1, 1);
  BtnRecvFaxLog = button(GpBxRecvFax, "BtnRecvFaxLog", "View Log");
  BtnViewRecvFaxes = button(GpBxRecvFax, "BtnViewRecvFaxes", "View Faxes");
  auto* received = new QVBoxLayout(GpBxRecvFax);
  received->addWidget(BtnRecvFaxLog);
  received->addWidget(BtnViewRecvFaxes);

  // Pairs each button with a pointer to the member that holds its handler, not with the handler
  // itself, so a function assigned after construction is still found.
  const std::pair<QPushButton*, std::function<void()> TReferenceTab::*> faxButtons[] = {
      {BtnSentFaxLog, &TReferenceTab::SentFaxLog},
      {BtnViewSentFaxes, &TReferenceTab::ViewSentFaxes},
      {BtnRecvFaxLog, &TReferenceTab::RecvFaxLog},
      {BtnViewRecvFaxes, &TReferenceTab::ViewRecvFaxes}};
  for (const auto& [faxButton, handler] : faxButtons) {
    faxButton->setEnabled(true);
    // The member is looked up at the click, and an empty one does nothing. The capture is written
    // as an initialiser because a structured binding cannot be captured by plain name in C++17.
    connect(faxButton, &QPushButton::clicked, this, [this, handler = handler] {
      if (this->*handler) (this->*handler)();
    });
  }

  // Column 2 and row 3 hold no group; giving them the spare space keeps the groups together at the
  // upper left when the window grows.
  page->setColumnStretch(2, 1);
  page->setRowStretch(3, 1);

  connect(RfBtnDocSrch, &QToolButton::clicked, this, &TReferenceTab::RfBtnDocSrchClick);
  connect(BtnRefDocFile, &QPushButton::clicked, this, &TReferenceTab::BtnRefDocFileClick);
  connect(BtnSysInfo, &QPushButton::clicked, this, &TReferenceTab::BtnSysInfoClick);
  connect(BtnMemInfo, &QPushButton::clicked, this, &TReferenceTab::BtnMemInfoClick);
  connect(BtnDrvInfo, &QPushButton::clicked, this, &TReferenceTab::BtnDrvInfoClick);
  connect(BtnVidInfo, &QPushButton::clicked, this, &TReferenceTab::BtnVidInfoClick);
}

void TReferenceTab::BtnSysInfoClick() { kw::utilities::ShowInfoSysForm(Sheet()->window()); }
void TReferenceTab::BtnMemInfoClick() { kw::utilities::ShowInfoMemForm(Sheet()->window()); }
void TReferenceTab::BtnDrvInfoClick() { kw::utilities::ShowInfoDrivesForm(Sheet()->window()); }
void TReferenceTab::BtnVidInfoClick() { kw::utilities::ShowInfoVidForm(Sheet()->window()); }

void TReferenceTab::FormShow() {
  // A cursor of its own: moving refdocs itself would reload the settings lines and drop what the
  // settings window has written into them but not yet posted.
  kw::db::TQuery names;
  names.SetDatabaseName(links_().RefDocTbl->DatabaseName());
  // No ORDER BY is needed, as AddDocumentName puts each name in its place. The settings record is
  // not a document and stays out.
  names.SetSQL({QStringLiteral("SELECT RecordName FROM refdocs WHERE RecordName <> 'SetupRecord'")});
  names.Open();
  RfCmBxDocs->setUpdatesEnabled(false);
  // Adds to what the list already holds, so it expects an empty list.
  for (names.First(); !names.Eof(); names.Next()) AddDocumentName(names.Fields(0).AsString());
  RfCmBxDocs->setUpdatesEnabled(true);
  // The first name added became the selection and keeps it when others are inserted before it:
  // after "Zoo" and then "Atlas", "Zoo" would still be selected. This moves the choice to the top,
  // or to none when the list is empty.
  RfCmBxDocs->setCurrentIndex(RfCmBxDocs->count() > 0 ? 0 : -1);
}

// Relies on the list being sorted already and stops at the first item that belongs after the name.
// Adding "Globe" to "Atlas" and "Maps" passes "Atlas", stops at "Maps" and inserts at 1; a name of
// equal rank goes after the existing one.
void TReferenceTab::AddDocumentName(const QString& name) {
  int at = 0;
  // In the order a reader of the names' language expects: "Ärger" with the A's, not after Z.
  while (at < RfCmBxDocs->count() && kw::db::CompareForOrder(RfCmBxDocs->itemText(at), name) <= 0) ++at;
  RfCmBxDocs->insertItem(at, name);
  // Only fills in a missing selection, so adding a name does not disturb the user's choice.
  if (RfCmBxDocs->currentIndex() < 0) RfCmBxDocs->setCurrentIndex(0);
}

void TReferenceTab::RemoveDocumentName(const QString& name) {
  for (int i = 0; i < RfCmBxDocs->count(); ++i) {
    // Names that differ only in case are different documents.
    if (RfCmBxDocs->itemText(i) == name) {
      RfCmBxDocs->removeItem(i);
      // Stops at the first match, as the removal has shifted the later indexes. A name that is not
      // listed changes nothing.
      return;
    }
  }
}

QStringList TReferenceTab::DocumentNames() const {
  QStringList names;
  for (int i = 0; i < RfCmBxDocs->count(); ++i) names.append(RfCmBxDocs->itemText(i));
  return names;
}

void TReferenceTab::RfBtnDocSrchClick() {
  const TReferenceLinks links = links_();
  // A quote in the name is doubled, so the name can only ever be compared, never read as filter.
  QString name = RfCmBxDocs->currentText();
  // For O'Neil the filter reads RecordName = 'O''Neil'.
  name.replace(QLatin1Char('\''), QLatin1String("''"));
  // Declared before the viewer, so the viewer is destroyed first and the table returns to the
  // settings record only when no control of that window shows it.
  TRefDocFilter document(*links.RefDocTbl, QStringLiteral("RecordName = '") + name + QLatin1Char('\''));
  TRefDocForm viewer(links, Sheet()->window());
  kw::ui::ShowModal(viewer);
}

void TReferenceTab::BtnRefDocFileClick() {
  const TReferenceLinks links = links_();
  TRefDocFilter documents(*links.RefDocTbl, QStringLiteral("RecordName <> 'SetupRecord'"));
  // Takes this tab as well, so names added, renamed or deleted there reach the list while the
  // window is still open. The filter outlives the window here too.
  TRefDocFileForm maintenance(*links.RefDocTbl, *links.RefDocSrc, *this, Sheet()->window());
  kw::ui::ShowModal(maintenance);
}
