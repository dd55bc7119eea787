/*
 * Lists the fax files of one folder, sent or received, and shows the chosen one in a viewer with
 * zoom, rotation, paging and printing. The window title decides the folder, so it has to be set
 * before the first show, when FormShow reads it and fills the list. From then on folder_ plus a
 * row's name is the full path that loading, deleting and matching the viewer's file all rely on.
 * The row selected and the file shown can differ: a click loads a file, while a selection made by
 * code does not.
 */
#include "fax/ui/ViewFaxFrm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/SpeedButton.h"
#include "fax/viewer/FaxPrinter.h"
#include "fax/viewer/FaxViewer.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::fax {

using ui::Named;

namespace {

// The fixed English locale keeps AM and PM the same on every system; 15:05 reads 03:05 PM. The
// column sort compares this text as it stands.
QString FileDate(const QFileInfo& info) {
  return QLocale(QLocale::English).toString(info.lastModified(), QStringLiteral("MM/dd/yyyy hh:mm AP"));
}

}  // namespace

TViewFaxForm::TViewFaxForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ViewFaxForm"));
  resize(588, 371);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

  Panel1 = Named<QWidget>("Panel1", this);
  Panel1->setFixedHeight(84);
  FaxFiles = Named<QTreeWidget>("FaxFiles", Panel1);
  FaxFiles->setFixedWidth(310);
  FaxFiles->setRootIsDecorated(false);
  FaxFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  FaxFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  FaxFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FaxFiles->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
  FaxFiles->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  FaxFiles->setColumnWidth(0, 110);
  FaxFiles->setColumnWidth(1, 50);
  FaxFiles->setColumnWidth(2, 140);
  // The header reports clicks only when its sections are clickable. The widget's own sorting stays
  // off, since FaxFilesColumnClick orders the rows itself.
  FaxFiles->header()->setSectionsClickable(true);
  FaxFiles->header()->setSortIndicatorShown(false);
  // Key presses in the list pass through eventFilter first, which picks out the Delete key.
  FaxFiles->installEventFilter(this);

  // The group box is the parent of its buttons, and Qt makes radio buttons with the same parent
  // exclusive, so each group keeps its own single choice.
  const auto radio = [](QGroupBox* box, const char* name, const char* caption) {
    return Named<QRadioButton>(name, QString::fromLatin1(caption), box);
  };
  // A group of radio buttons in rows of `columns`.
  const auto arrange = [](QGroupBox* box, std::initializer_list<QRadioButton*> buttons, int columns) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    int i = 0;
    for (QRadioButton* button : buttons) {
      // Cells fill row by row: with three columns the fourth button, index 3, lands in row 1,
      // column 0.
      grid->addWidget(button, i / columns, i % columns);
      ++i;
    }
  };
  GpBxZoom = Named<QGroupBox>("GpBxZoom", QStringLiteral("Zoom"), Panel1);
  Rb25 = radio(GpBxZoom, "Rb25", "25%");
  Rb50 = radio(GpBxZoom, "Rb50", "50%");
  Rb75 = radio(GpBxZoom, "Rb75", "75%");
  Rb100 = radio(GpBxZoom, "Rb100", "100%");
  Rb200 = radio(GpBxZoom, "Rb200", "200%");
  Rb400 = radio(GpBxZoom, "Rb400", "400%");
  // Nothing is connected yet and the handlers listen to clicked, which setChecked does not emit.
  // The checked button therefore has to agree with the viewer's starting state, which is scaling
  // off, set below.
  Rb100->setChecked(true);
  arrange(GpBxZoom, {Rb25, Rb50, Rb75, Rb100, Rb200, Rb400}, 3);

  GpBxRotate = Named<QGroupBox>("GpBxRotate", QStringLiteral("Rotation"), Panel1);
  RbNone = radio(GpBxRotate, "RbNone", "None");
  Rb90 = radio(GpBxRotate, "Rb90", "90");
  Rb180 = radio(GpBxRotate, "Rb180", "180");
  Rb270 = radio(GpBxRotate, "Rb270", "270");
  RbNone->setChecked(true);
  arrange(GpBxRotate, {RbNone, Rb90, Rb180, Rb270}, 2);

  // The main window's exit and print glyphs.
  BtnExit = SpeedButton(Panel1, "BtnExit", QStringLiteral("Close"), "application-exit");
  BtnPrint = SpeedButton(Panel1, "BtnPrint", QStringLiteral("Print this fax"), "document-print");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnExit);
  buttons->addWidget(BtnPrint);
  buttons->addStretch(1);

  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(FaxFiles);
  top->addWidget(GpBxZoom);
  top->addWidget(GpBxRotate);
  top->addStretch(1);
  top->addLayout(buttons);

  FaxViewer = Named<TFxFaxViewer>("FaxViewer", this);
  FaxViewer->SetScaling(false);
  FaxViewer->SetAutoScaleMode(asHalfWidth);
  FaxViewer->SetBusyCursor(Qt::WaitCursor);
  FaxViewer->OnPageChange = [this](TFxFaxViewer*) { FaxViewerPageChange(); };
  FaxViewer->OnViewerError = [this](TFxFaxViewer*, int code) { FaxViewerViewerError(code); };

  auto* status = Named<QWidget>("PnlStatusPanel", this);
  status->setFixedHeight(22);
  UpDownPrev = Named<QToolButton>("UpDown1Prev", status);
  UpDownPrev->setArrowType(Qt::LeftArrow);
  UpDownPrev->setToolTip(QStringLiteral("Previous page"));
  UpDownNext = Named<QToolButton>("UpDown1Next", status);
  UpDownNext->setArrowType(Qt::RightArrow);
  UpDownNext->setToolTip(QStringLiteral("Next page"));
  for (QToolButton* b : {UpDownPrev, UpDownNext}) {
    b->setFixedSize(24, 18);
    b->setAutoRaise(true);
  }
  PnlStatus = Named<QLabel>("PnlStatus", status);
  PnlStatus->setTextFormat(Qt::PlainText);  // it names the file shown
  PnlStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(2, 1, 2, 1);
  statusRow->setSpacing(0);
  statusRow->addSpacing(66);
  statusRow->addWidget(UpDownPrev);
  statusRow->addWidget(UpDownNext);
  statusRow->addSpacing(6);
  statusRow->addWidget(PnlStatus, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(Panel1);
  layout->addWidget(FaxViewer, 1);
  layout->addWidget(status);

  FaxPrinter = new TFxFaxPrinter(this);
  FaxPrinter->SetCaption(QStringLiteral("Kw Fax Printer"));
  FaxPrinter->MultiPage = false;

  // A click and an activation, such as Enter on a row, load the file the same way. Moving through
  // the list with the arrow keys only moves the selection.
  connect(FaxFiles, &QTreeWidget::itemClicked, this, [this] { FaxFilesClick(); });
  connect(FaxFiles, &QTreeWidget::itemActivated, this, [this] { FaxFilesClick(); });
  connect(FaxFiles->header(), &QHeaderView::sectionClicked, this, &TViewFaxForm::FaxFilesColumnClick);
  const std::pair<QRadioButton*, int> zoomSteps[] = {{Rb25, 25}, {Rb50, 50}, {Rb75, 75},
                                                     {Rb100, 100}, {Rb200, 200}, {Rb400, 400}};
  // The init-capture copies the value into the lambda, because before C++20 a structured binding
  // cannot be captured by its name alone.
  for (const auto& [button, percent] : zoomSteps)
    connect(button, &QRadioButton::clicked, this, [this, percent = percent] { ZoomClick(percent); });
  // The second value counts quarter turns, so 270 degrees is 3.
  const std::pair<QRadioButton*, int> turns[] = {{RbNone, 0}, {Rb90, 1}, {Rb180, 2}, {Rb270, 3}};
  for (const auto& [button, rotation] : turns)
    connect(button, &QRadioButton::clicked, this, [this, rotation = rotation] { RotateClick(rotation); });
  connect(UpDownPrev, &QToolButton::clicked, this, [this] { UpDown1Click(-1); });
  connect(UpDownNext, &QToolButton::clicked, this, [this] { UpDown1Click(1); });
  connect(BtnExit, &QToolButton::clicked, this, &QDialog::close);
  connect(BtnPrint, &QToolButton::clicked, this, &TViewFaxForm::BtnPrintClick);
}

TViewFaxForm::~TViewFaxForm() = default;

void TViewFaxForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  // A window can receive several show events, for instance after being hidden. Filling the list
  // again would append every file a second time.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

bool TViewFaxForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the handling of the key here, so the tree does not see it as well.
  if (watched == FaxFiles && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    FaxFilesDeleteKey();
    return true;
  }
  return TGradientForm::eventFilter(watched, event);
}

void TViewFaxForm::SetStatus(const QString& text) { PnlStatus->setText(text); }

namespace {
// A strict comparison, as the sort needs: two equal names are not before each other in either
// direction.
bool NameBefore(const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; }
}  // namespace

void TViewFaxForm::FormShow() {
  // Any title other than the sent caption leads to the received folder.
  folder_ = DataDir() + (windowTitle() == QLatin1String(kViewSentFaxesCaption) ? "Fax-Sent/" : "Fax-Recv/");
  FaxFiles->setUpdatesEnabled(false);
  // QDir matches name patterns without regard to case unless told otherwise, so .kfx files are
  // listed too. Hidden and system files are included.
  const QFileInfoList files =
      QDir(folder_).entryInfoList({QStringLiteral("*.KFX")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  // Sorted once and added at once: a folder of many faxes opens without a pause.
  QList<QTreeWidgetItem*> items;
  items.reserve(files.size());
  for (const QFileInfo& info : files) {
    auto* item = new QTreeWidgetItem({info.fileName(), QString::number(info.size()), FileDate(info)});
    item->setTextAlignment(1, Qt::AlignCenter);
    items.append(item);
  }
  // QDir has sorted by its own rules; this pass puts the names in the order of the user's locale,
  // and names that compare equal keep the order QDir gave them.
  std::stable_sort(items.begin(), items.end(),
                   [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return NameBefore(a->text(0), b->text(0)); });
  FaxFiles->addTopLevelItems(items);
  FaxFiles->setUpdatesEnabled(true);
}

// Brings the list back in line with the viewer after a refused click. Setting the current item
// from code emits no itemClicked, so this does not load the file again. When no row matches the
// viewer's file, the selection is cleared.
void TViewFaxForm::SelectShownFile() {
  const QString shown = FaxViewer->FileName();
  for (int i = 0; i < FaxFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = FaxFiles->topLevelItem(i);
    if (folder_ + row->text(0) != shown) continue;
    FaxFiles->setCurrentItem(row);
    row->setSelected(true);
    return;
  }
  FaxFiles->clearSelection();
}

void TViewFaxForm::FaxFilesClick() {
  QTreeWidgetItem* item = FaxFiles->currentItem();
  // A row can be current without being selected, for instance after a Ctrl+click that deselects
  // it, and then there is nothing to load.
  if (!item || !item->isSelected()) return;
  // A fax is being unpacked: the click is refused, and the list shows again what the viewer shows.
  if (TFxFaxViewer::Unpacking()) return SelectShownFile();
  const QString file = folder_ + item->text(0);
  try {
    FaxViewer->SetFileName(file);
    if (FaxViewer->FileName().isEmpty()) SetStatus(QStringLiteral("  No fax file selected"));
    else SetStatus(QStringLiteral("  Viewing page 1 of %1 in %2").arg(FaxViewer->PageCount()).arg(FaxViewer->FileName()));
  } catch (const std::exception&) {
    SetStatus(QStringLiteral("  No fax file selected"));
    // Emptying the viewer may fail as well; that second error is dropped so the user still gets
    // the message about the file that was chosen.
    try {
      FaxViewer->SetFileName(QString());
    } catch (const std::exception&) {
    }
    FaxViewer->viewport()->update();
    ui::MessageDlg(QStringLiteral("Error opening fax file ") + file, ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

void TViewFaxForm::FaxViewerPageChange() {
  // The file name is filled in last, so a percent sign followed by a digit in it is not taken for
  // a placeholder.
  SetStatus(QStringLiteral("  Viewing page %1 of %2 in %3")
                .arg(FaxViewer->CurrentPage())
                .arg(FaxViewer->PageCount())
                .arg(FaxViewer->FileName()));
}

void TViewFaxForm::FaxViewerViewerError(int errorCode) {
  ui::MessageDlg(QStringLiteral("Viewer error %1").arg(errorCode), ui::TMsgDlgType::mtError, ui::mbOK);
}

void TViewFaxForm::UpDown1Click(int direction) {
  const int page = FaxViewer->CurrentPage();
  // Stepping stops at the ends: next on page 3 of 3 and previous on page 1 do nothing.
  if (direction > 0 && page < FaxViewer->PageCount()) FaxViewer->SetCurrentPage(page + 1);
  else if (direction < 0 && page >= 2) FaxViewer->SetCurrentPage(page - 1);
}

void TViewFaxForm::ZoomClick(int percent) {
  // A radio button emits clicked even when it is already checked, so choosing the same zoom again
  // is dropped here.
  if (percent == zoom_) return;
  zoom_ = percent;
  // Full size needs no factors, so scaling is just switched off. Factors from an earlier zoom may
  // stay in the viewer, because any other choice sets all four again.
  if (percent == 100) {
    FaxViewer->SetScaling(false);
    return;
  }
  // A zoom of 75 becomes 75/100 in both directions. The four values belong together and are set
  // within one scale update.
  FaxViewer->BeginScaleUpdate();
  FaxViewer->SetScaling(true);
  FaxViewer->SetHorizMult(percent);
  FaxViewer->SetHorizDiv(100);
  FaxViewer->SetVertMult(percent);
  FaxViewer->SetVertDiv(100);
  FaxViewer->EndScaleUpdate();
}

void TViewFaxForm::RotateClick(int rotation) { FaxViewer->SetPageRotation(rotation); }

void TViewFaxForm::BtnPrintClick() {
  // The name is kept: the print lets events in, and a delete meanwhile empties the viewer.
  const QString name = FaxViewer->FileName();
  // Printing follows the file in the viewer, not the selected row, and does nothing while the
  // viewer is empty.
  if (name.isEmpty()) return;
  try {
    FaxPrinter->SetFileName(name);
    FaxPrinter->PrintFaxFile();
  } catch (const kw::Exception& e) {
    // The file shown may have gone or changed since it was loaded.
    ui::MessageDlg(QStringLiteral("Cannot print %1: %2").arg(name, e.Message()),
                   ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

void TViewFaxForm::FaxFilesColumnClick(int column) {
  // Only a second click on the same column turns the direction round. A click on another column
  // keeps the current one, so after a descending name sort the size column starts descending too.
  if (column == sortedColumn_) ascending_ = !ascending_;
  sortedColumn_ = column;
  // The rows leave the tree without being deleted and belong to this list until addTopLevelItems
  // hands them back.
  QList<QTreeWidgetItem*> items = FaxFiles->invisibleRootItem()->takeChildren();
  // Sizes and dates compare as text, as the list shows them.
  std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int order = QString::localeAwareCompare(a->text(column), b->text(column));
    return ascending_ ? order < 0 : order > 0;
  });
  FaxFiles->addTopLevelItems(items);
}

void TViewFaxForm::FaxFilesDeleteKey() {
  QTreeWidgetItem* item = FaxFiles->currentItem();
  if (!item || !item->isSelected()) return;
  // The selected file is the one named and deleted, whether or not it is the one shown.
  const QString file = folder_ + item->text(0);
  const bool sent = folder_.endsWith(QLatin1String("Fax-Sent/"));
  const QString question = QStringLiteral("Are you Sure you want to delete the ") +
                           (sent ? QStringLiteral("sent") : QStringLiteral("received")) + QStringLiteral(" fax\r\n\" ") +
                           file + QStringLiteral(" \" ?");
  // Anything but Yes leaves the file, the row and the viewer as they are.
  if (ui::MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbCancel) != ui::mrYes) return;
  // A file that is already gone counts as deleted, so its row can still be removed. When the
  // removal fails, the row stays, because the file does.
  if (QFileInfo::exists(file) && !QFile::remove(file)) {
    ui::MessageDlg(QStringLiteral("Could not delete the fax file ") + file, ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  // The viewer is emptied only when it shows the deleted file; another fax on view stays there.
  if (FaxViewer->FileName() == file) {
    FaxViewer->SetFileName(QString());
    SetStatus(QStringLiteral("  No fax file selected"));
  }
  const int index = FaxFiles->indexOfTopLevelItem(item);
  // Taking the item out of the tree passes its ownership to this code, which has to delete it. The
  // index is read first, because the item has no position afterwards.
  delete FaxFiles->takeTopLevelItem(index);
  const int count = FaxFiles->topLevelItemCount();
  if (count == 0) {
    FaxViewer->SetFileName(QString());
    FaxViewer->viewport()->update();
    return;
  }
  // The row that moved up into the gap is selected next, or the new last row when the last one was
  // deleted: of five rows, deleting index 4 leaves four and selects index 3. This only selects, so
  // the viewer does not load that fax.
  QTreeWidgetItem* next = FaxFiles->topLevelItem(std::min(index, count - 1));
  FaxFiles->setCurrentItem(next);
  next->setSelected(true);
}

void ShowViewFaxForm(bool sent, QWidget* owner) {
  TViewFaxForm form(owner);
  // The title has to be in place before ShowModal, since the first show picks the folder by it.
  form.setWindowTitle(QString::fromLatin1(sent ? kViewSentFaxesCaption : kViewRecvFaxesCaption));
  ui::ShowModal(form);
}

}  // namespace kw::fax
