/*
 * Shows a zip archive as a list with sortable columns and runs the operations on it: create, add,
 * extract, view, delete and edit comments. Zipper does the work and calls back through the
 * handlers set in the constructor for progress, questions and log lines. An operation copies the
 * dialog's choices into Zipper and holds input with TRunning while it runs. Row i of the list
 * stands for entry i of Zipper's directory, so the list must be filled again whenever that
 * directory is replaced. EZipChanged leads to ShowArchiveChanged, which reads the archive again
 * before it tells the user.
 */
#include "zip/ui/ZipFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "controls/HeaderControl.h"
#include "controls/PasswordInputQuery.h"
#include "controls/SpeedButton.h"
#include "platform/core/MainThread.h"
#include "platform/files/FileNames.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/Named.h"
#include "zip/ui/ZipAddFilesFrm.h"
#include "zip/ui/ZipCommentFrm.h"
#include "zip/ui/ZipExtractFrm.h"
#include "zip/ui/ZipOvrWriteFrm.h"

namespace kw::zip {

using ui::Named;

namespace {

// These values index the header's sections, the texts in the delegate's paint and the Modes in
// Header1SectionClick. A column that moves here has to move in all of them.
enum TSection { secFileName, secDate, secTime, secSize, secZipped, secRate, secPath, secDisk };

// Cancel given while the finished work was flushed to disk: nothing was left to stop.
QString TooLateToCancel() { return QStringLiteral("Cancel came too late: the work was already done."); }

// Runs `action` when it goes, also when an exception passes.
template <class F>
class TFinally {
 public:
  explicit TFinally(F action) : action_(std::move(action)) {}
  // A destructor is noexcept by default, so an action that throws would end the program. Actions
  // must be plain clean-up. Objects go in reverse order of declaration, and several methods below
  // rely on that to run their action after the hold has ended.
  ~TFinally() { action_(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F action_;
};

// What the entry saved: negative when it grew, 0 for an empty entry.
int Saving(qint64 uncompressed, qint64 compressed) {
  // Tested first, since the division below needs a size above zero. 1000 bytes packed to 250 give
  // 75; 100 bytes that grew to 112 give -12.
  if (uncompressed <= 0) return 0;
  return int(std::lround(double(uncompressed - compressed) * 100.0 / double(uncompressed)));
}

QString FileNamePart(const QString& name) { return QFileInfo(name).fileName(); }

// A new archive's name ends in ".zip": another extension is replaced, none is added.
QString ZipNameFor(const QString& chosen) {
  const QFileInfo info(chosen);
  if (info.suffix().toUpper() == QLatin1String("ZIP")) return chosen;
  // Only the last extension is replaced: /tmp/a.tar.gz becomes /tmp/a.tar.zip, and /tmp/a becomes
  // /tmp/a.zip. A name that already ends in zip, in upper or lower case, was returned above
  // exactly as it was given.
  return info.absolutePath() + '/' + (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) +
         QStringLiteral(".zip");
}

// Dates and times as the user's locale writes them.
QString ShownDate(const QDateTime& date) { return QLocale().toString(date.date(), QLocale::ShortFormat); }
QString ShownTime(const QDateTime& date) { return QLocale().toString(date.time(), QLocale::ShortFormat); }

// name.zip -> name.001 for part 1.
QString PartName(const QString& name, int part) {
  const int slash = name.lastIndexOf('/');
  const int dot = name.lastIndexOf('.');
  // A dot counts only after the last slash, so a dot in a folder's name is not taken for an
  // extension: part 2 of /a.b/set is /a.b/set.002. With neither dot nor slash both positions are
  // -1 and the whole name is the base.
  const QString base = dot > slash ? name.left(dot) : name;
  return base + QStringLiteral(".%1").arg(part, 3, 10, QLatin1Char('0'));
}

QToolButton* ZipButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
  QToolButton* button = SpeedButton(parent, name, hint, icon);
  button->setFixedSize(30, 28);
  button->setIconSize(QSize(20, 20));
  return button;
}

}  // namespace

// Draws an entry's columns under the header's sections.
class TZipListDelegate : public QStyledItemDelegate {
 public:
  // The form is the QObject parent as well and so deletes the delegate; the list itself does not
  // take ownership of a delegate set on it.
  TZipListDelegate(TZipForm& form) : QStyledItemDelegate(&form), form_(form) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // A row is as wide as all columns together and at least 16 pixels high. The hint does not
    // depend on the index, which the list's uniform item sizes require.
    return {form_.Header1->length(), std::max(16, option.fontMetrics.height() + 2)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TKwZip& zip = *form_.Zipper;
    const int i = index.row();
    // The component can replace its directory while the old rows are still in the list. A repaint
    // at that moment must not ask for an entry past the end.
    if (i >= zip.Count()) return;
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // With the text gone, the style draws only the background, the selection and the focus. The
    // item's own line would otherwise lie under the columns drawn below.
    panel.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &panel, painter, option.widget);

    const QDateTime date = zip.EntryDateTime(i);
    const qint64 size = zip.EntryUncompressedSize(i);
    const qint64 packed = zip.EntryCompressedSize(i);
    QString name = zip.EntryFileName(i);
    // An encrypted entry is marked with '+' and one with a comment with '$', in that order: a.txt
    // with both is shown as a.txt+$.
    if (zip.EntryEncrypted(i)) name += '+';
    if (zip.EntryHasComment(i)) name += '$';
    const QString texts[] = {
        name,
        ShownDate(date),
        ShownTime(date),
        QStringLiteral("%1").arg(size, 8),
        QStringLiteral("%1").arg(packed, 8),
        QStringLiteral("%1%").arg(Saving(size, packed), 3),
        zip.EntryPath(i),
        QString::number(zip.EntryDisk(i)),
    };
    painter->save();
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const THeaderControl& header = *form_.Header1;
    // Positions and widths are asked from the header at each paint, so the cells follow a column
    // that was resized. The clip keeps a long name from running into the next column, and the text
    // keeps 4 pixels from both edges of its cell.
    for (int s = secFileName; s <= secDisk; ++s) {
      const QRect cell(header.sectionViewportPosition(s), option.rect.top(), header.sectionSize(s), option.rect.height());
      const bool leftAligned = s == secFileName || s == secPath || s == secDisk;
      const QRect text = cell.adjusted(4, 0, -4, 0);
      painter->setClipRect(cell);
      painter->drawText(text, Qt::AlignVCenter | (leftAligned ? Qt::AlignLeft : Qt::AlignRight), texts[s]);
    }
    painter->restore();
  }

 private:
  TZipForm& form_;
};

// While the component works and lets events in, the window takes no input but Cancel, so nothing
// can start a second operation on it or change the list it walks; closing the window cancels.
class TZipForm::TRunning {
 public:
  explicit TRunning(TZipForm& form)
      : form_(form),
        cancelWasOn_(form.BtnCancel->isEnabled()),
        hold_(std::in_place, std::vector<QWidget*>{form.BtnCancel}, [&form] { form.Zipper->Cancel(); }) {
    // Comes after the initializers have noted in cancelWasOn_ whether the button was on. That
    // member is declared before hold_, so it is also set before the hold begins.
    form.BtnCancel->setEnabled(true);
  }
  // Ends the hold on a return or an exception too. The result is lost here, so a method that wants
  // to report a late Cancel calls End itself.
  ~TRunning() { End(); }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

  // Ends the hold once the component is done. Input given during its last phase, which lets no
  // events in (the flush to disk), meets the hold first: true when a Cancel or Escape was among it.
  bool End() {
    // The hold ends once. After an explicit End the destructor's call stops here, and only the
    // first call can answer true.
    if (!hold_) return false;
    // The order matters: with the hold released first, a queued click on Delete or on a row would
    // act on a list that may be out of date.
    kw::ui::TInputHold::Drain();
    hold_.reset();
    // Before the user can act again: no row may stand for an entry of the old directory.
    if (form_.directoryReplaced_) {
      try {
        // An archive found changed during the work only set a flag, because the rows could not be
        // refilled while the component walked its directory. ShowDirectory clears that flag
        // itself.
        form_.ShowDirectory();
      } catch (const std::exception&) {
        // End also runs from the destructor, out of which no exception may pass. An empty list
        // takes the place of rows that may no longer match.
        form_.ShowNoEntries();
      }
    }
    // Read after the drain, which can still deliver a Cancel, and before the flag is cleared
    // below.
    const bool canceled = form_.Zipper->Canceled;
    // A cancel that came too late for the operation must not stop the next one.
    form_.Zipper->Canceled = false;
    // Goes back to the state found, not simply to off. RunZip calls RefreshList while its own hold
    // stands, and the inner hold must leave Cancel enabled for the outer one.
    form_.BtnCancel->setEnabled(cancelWasOn_);
    return canceled;
  }

 private:
  TZipForm& form_;
  const bool cancelWasOn_;
  std::optional<kw::ui::TInputHold> hold_;
};

// Sets up the component first, then builds the toolbar, the list with its header, and the status
// bar with the log, and connects everything at the end. The archive is not opened here: the list
// stays empty until RefreshList has read one.
TZipForm::TZipForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ZipForm"));
  setWindowTitle(QStringLiteral("    Kw Zip"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(585, 408);

  Zipper = Named<TKwZip>("Zipper", this);
  Zipper->SetSortMode(TZipSortMode::ByName);
  Zipper->KeepZipOpen = true;
  Zipper->PackLevel = 9;
  Zipper->MultiZipInfo().WriteDiskLabels = false;
  Zipper->Loaded();
  Zipper->Prompts = &prompts_;
  // Kept in a function object, so the way a document is opened can be replaced. A false result
  // makes ViewEntry say that no program is associated with the file.
  OpenDocument = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

  auto* panel1 = Named<QFrame>("Panel1", this);
  panel1->setFrameShape(QFrame::Panel);
  panel1->setFrameShadow(QFrame::Raised);
  panel1->setFixedHeight(32);
  NewZipBtn = ZipButton(panel1, "NewZipBtn", QStringLiteral("Create new zip file"), QStyle::SP_FileIcon);
  OpenZipBtn = ZipButton(panel1, "OpenZipBtn", QStringLiteral("Open a zip file"), QStyle::SP_DialogOpenButton);
  BtnExtractFiles = ZipButton(panel1, "BtnExtractFiles", QStringLiteral("Extract file(s)"), QStyle::SP_ArrowDown);
  BtnCancel = ZipButton(panel1, "BtnCancel", QStringLiteral("Cancel"), QStyle::SP_BrowserStop);
  BtnAddFileToZip =
      ZipButton(panel1, "BtnAddFileToZip", QStringLiteral("Add file(s) to zip file"), QStyle::SP_FileDialogNewFolder);
  BtnDelete = ZipButton(panel1, "BtnDelete", QStringLiteral("Delete selected file(s) from zip file"), QStyle::SP_TrashIcon);
  ZipCommentBtn = ZipButton(panel1, "ZipCommentBtn", QStringLiteral("Edit Zip Comment"), QStyle::SP_FileDialogDetailedView);
  FileCommentBtn = ZipButton(panel1, "FileCommentBtn", QStringLiteral("Edit File Comment"), QStyle::SP_FileDialogInfoView);
  BtnExit = ZipButton(panel1, "BtnExit", QStringLiteral("Exit"), QStyle::SP_DialogCloseButton);
  // Each of these waits for its condition: RefreshList enables adding, extracting and the zip
  // comment after an archive was read, FilesListClick enables deleting and the file comment by the
  // selection, and TRunning enables Cancel during an operation.
  for (QToolButton* button : {BtnExtractFiles, BtnCancel, BtnAddFileToZip, BtnDelete, ZipCommentBtn, FileCommentBtn})
    button->setEnabled(false);
  auto* panelLayout = new QHBoxLayout(panel1);
  panelLayout->setContentsMargins(2, 1, 2, 1);
  panelLayout->setSpacing(2);
  for (QToolButton* button : {NewZipBtn, OpenZipBtn, BtnExtractFiles, BtnCancel, BtnAddFileToZip, BtnDelete,
                              ZipCommentBtn, FileCommentBtn})
    panelLayout->addWidget(button);
  panelLayout->addStretch();
  panelLayout->addWidget(BtnExit);

  auto* listPanel = new QWidget(this);
  Header1 = Named<THeaderControl>("Header1", listPanel);
  // The widths suit the old 8-point font; a wider font widens a column to its widest value.
  const QDateTime widestDate(QDate(2088, 12, 28), QTime(20, 58));
  // A locale with a 12-hour clock may write the morning wider than the evening, so 20:58 is
  // compared with 08:58. The comparison measures pixels in the window's font, not characters.
  const QString widestTime = std::max(ShownTime(widestDate), ShownTime(widestDate.addSecs(-12 * 3600)),
                                      [this](const QString& a, const QString& b) {
                                        return fontMetrics().horizontalAdvance(a) < fontMetrics().horizontalAdvance(b);
                                      });
  const struct {
    const char* text;
    int width;
    QString widest;
  } sections[] = {{"File Name", 140, {}}, {"Date", 50, ShownDate(widestDate)}, {"Time", 50, widestTime},
                  {"Size", 60, "4294967295"}, {"Zipped", 60, "4294967295"}, {"%", 40, "-000%"}, {"Path", 140, {}},
                  {"Disk", 40, "000"}};
  for (const auto& section : sections) {
    // The 10 pixels cover the delegate's inset of 4 on each side and leave 2 over. A value 66
    // pixels wide needs 76, so a column declared with 60 becomes 76 wide. The names and paths give
    // no widest value and keep their declared 140.
    const int needed = fontMetrics().horizontalAdvance(section.widest) + 10;
    // The last argument is false for Time alone, the one section of the eight that
    // Header1SectionClick does not sort by.
    Header1->AddSection(QString::fromLatin1(section.text), std::max(section.width, needed),
                        QLatin1String(section.text) != "Time");
  }
  Header1->SetSectionAlignment(secPath, Qt::AlignLeft | Qt::AlignVCenter);
  FilesList = Named<QListWidget>("FilesList", listPanel);
  FilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FilesList->setUniformItemSizes(true);
  FilesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FilesList->setItemDelegate(new TZipListDelegate(*this));
  FilesList->setMinimumHeight(100);
  // Lets eventFilter see the list's keys, so that Delete works there like the button.
  FilesList->installEventFilter(this);
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  listLayout->addWidget(Header1);
  listLayout->addWidget(FilesList, 1);

  auto* panel2 = Named<QWidget>("Panel2", this);
  auto* statusBar = Named<QFrame>("StatusBar", panel2);
  statusBar->setFrameShape(QFrame::Panel);
  statusBar->setFrameShadow(QFrame::Sunken);
  statusBar->setFixedHeight(22);
  LblZipName = Named<QLabel>("LblZipName", statusBar);
  LblZipName->setFixedWidth(120);
  LblZipName->setAlignment(Qt::AlignCenter);
  LblZipName->setAutoFillBackground(true);
  QPalette info = LblZipName->palette();
  info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
  LblZipName->setPalette(info);
  ZipSizeLabel = Named<QLabel>("ZipSizeLabel", QStringLiteral("0"), statusBar);
  // Wide enough for the largest archive and entry count a zip file holds.
  ZipSizeLabel->setFixedWidth(std::max(100, fontMetrics().horizontalAdvance(QStringLiteral("4294967295 bytes")) + 8));
  LblNumOfFiles = Named<QLabel>("LblNumOfFiles", statusBar);
  LblNumOfFiles->setFixedWidth(std::max(60, fontMetrics().horizontalAdvance(QStringLiteral("65535 files")) + 8));
  CurrentFileLabel = Named<QLabel>("CurrentFileLabel", QStringLiteral("File:"), statusBar);
  CurrentFileLabel->setFixedWidth(120);
  Gauge1 = Named<QProgressBar>("Gauge1", statusBar);
  LblTotalDone = Named<QLabel>("LblTotalDone", QStringLiteral("Total:"), statusBar);
  Gauge2 = Named<QProgressBar>("Gauge2", statusBar);
  for (QProgressBar* gauge : {Gauge1, Gauge2}) {
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setFixedWidth(50);
    gauge->setTextVisible(false);
  }
  auto* statusLayout = new QHBoxLayout(statusBar);
  statusLayout->setContentsMargins(2, 0, 2, 0);
  // The casts give the braced list one element type, since the labels and the gauges are of
  // different classes.
  for (QWidget* part : {static_cast<QWidget*>(LblZipName), static_cast<QWidget*>(ZipSizeLabel),
                        static_cast<QWidget*>(LblNumOfFiles)})
    statusLayout->addWidget(part);
  statusLayout->addStretch();
  for (QWidget* part : {static_cast<QWidget*>(CurrentFileLabel), static_cast<QWidget*>(Gauge1),
                        static_cast<QWidget*>(LblTotalDone), static_cast<QWidget*>(Gauge2)})
    statusLayout->addWidget(part);
  Infowin = Named<QPlainTextEdit>("Infowin", panel2);
  Infowin->setReadOnly(true);
  Infowin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* panel2Layout = new QVBoxLayout(panel2);
  panel2Layout->setContentsMargins(0, 0, 0, 0);
  panel2Layout->setSpacing(0);
  panel2Layout->addWidget(statusBar);
  panel2Layout->addWidget(Infowin, 1);

  auto* splitter = Named<QSplitter>("Splitter1", Qt::Vertical, this);
  splitter->setHandleWidth(2);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(listPanel);
  splitter->addWidget(panel2);
  splitter->setSizes({248, 128});
  // The columns may have grown with the font and the list has no horizontal scroll bar, so the
  // window starts wide enough for all of them, with the list's frame on both sides. 585 stays the
  // least width.
  resize(std::max(585, Header1->length() + 2 * FilesList->frameWidth()), 408);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel1);
  layout->addWidget(splitter, 1);

  connect(NewZipBtn, &QToolButton::clicked, this, &TZipForm::NewZipBtnClick);
  connect(OpenZipBtn, &QToolButton::clicked, this, &TZipForm::OpenZipBtnClick);
  connect(BtnExtractFiles, &QToolButton::clicked, this, &TZipForm::BtnExtractFilesClick);
  connect(BtnCancel, &QToolButton::clicked, this, &TZipForm::BtnCancelClick);
  connect(BtnAddFileToZip, &QToolButton::clicked, this, &TZipForm::BtnAddFileToZipClick);
  connect(BtnDelete, &QToolButton::clicked, this, &TZipForm::BtnDeleteClick);
  connect(ZipCommentBtn, &QToolButton::clicked, this, &TZipForm::ZipCommentBtnClick);
  connect(FileCommentBtn, &QToolButton::clicked, this, &TZipForm::FileCommentBtnClick);
  connect(BtnExit, &QToolButton::clicked, this, &TZipForm::close);
  connect(FilesList, &QListWidget::itemSelectionChanged, this, &TZipForm::FilesListClick);
  connect(FilesList, &QListWidget::itemDoubleClicked, this, &TZipForm::FilesListDblClick);
  Header1->OnSectionClick = [this](int section) { Header1SectionClick(section); };

  // The handlers below run while the component works, inside the hold. They drop the arguments the
  // window has no use for; a reference that is left unnamed is not written, so the component's own
  // value for it stands.
  Zipper->OnStartUnZipInfo = [this](QObject*, int numFiles, qint64 totalBytes, bool&) {
    ZipperStartUnzipInfo(numFiles, totalBytes);
  };
  Zipper->OnFilePercentDone = [this](QObject*, int percent) { Gauge1->setValue(percent); };
  Zipper->OnTotalPercentDone = [this](QObject*, int percent) { Gauge2->setValue(percent); };
  Zipper->OnStartUnZip = [this](QObject*, int index, const QString& fName, bool& skip) {
    ZipperStartUnZip(index, fName, skip);
  };
  // The tally of extracted files, for the report of a cancelled run.
  Zipper->OnEndUnZip = [this](QObject*, int, const QString&) { ++unzipped_; };
  Zipper->OnPromptForOverwrite = [this](QObject*, bool& overWriteIt, int, QString& fName) {
    ZipperPromptForOverwrite(overWriteIt, fName);
  };
  Zipper->OnSkippingFile = [this](QObject*, TSkipReason reason, int index) { ZipperSkippingFile(reason, index); };
  Zipper->OnBadPassword = [this](QObject*, int index, QString& newPassword) { ZipperBadPassword(index, newPassword); };
  Zipper->OnBadCRC = [this](QObject*, int calcCrc, int storedCrc, int index) { ZipperBadCRC(calcCrc, storedCrc, index); };
  Zipper->OnInCompleteZip = [this](QObject*, TIncompleteZipMode& mode) { ZipperInCompleteZip(mode); };
  Zipper->OnGetNextDisk = [this](QObject*, int nextDisk, QString& fName) { ZipperGetNextDisk(nextDisk, fName); };
  Zipper->OnStartZipInfo = [this](QObject*, int numFiles, qint64 totalBytes, TEndCentral&, bool&) {
    ZipperStartZipInfo(numFiles, totalBytes);
  };
  Zipper->OnStartZip = [this](QObject*, const QString& fName, TZipHeaderInfo&, bool&) { ZipperStartZip(fName); };
  Zipper->OnEndZip = [this](QObject*, const QString& fName, qint64 size, qint64 packed, qint64 zipSize) {
    ZipperEndZip(fName, size, packed, zipSize);
  };
  Zipper->OnDisposeFile = [this](QObject*, const QString& fName, bool&) { Report(QStringLiteral("Removing: ") + fName); };
  Zipper->OnNoSuchFile = [this](QObject*, const QString& fName) { Report(QStringLiteral("...No file matches ") + fName); };
  Zipper->OnArchiveChanged = [this](QObject*) {
    // Only notes the change, since the component is still in the middle of its work; TRunning::End
    // fills the list afterwards. The higher reading number keeps ViewEntry from taking a copy made
    // from the old directory.
    directoryReplaced_ = true;
    ++directoryRead_;
    Report(QStringLiteral("%1 was changed by another program; it was read again.").arg(FileNamePart(Zipper->ZipName())));
  };
}

TZipForm::~TZipForm() = default;

// ---- showing the archive

void TZipForm::RefreshList() {
  const QString name = Zipper->ZipName();
  // OpenZipBtnClick sets a name ending in '?' to have one asked for. With no name, or with that
  // ending still in place, there is no archive to read, and the list stays as it is.
  if (name.isEmpty() || name.endsWith('?')) return;
  // The copies made for viewing belong to the directory that is about to be replaced.
  viewFolder_.Clear();
  {
    // A damaged archive is searched for its entries, which lets events in.
    const TRunning running(*this);
    // The steps after this block run only when the reading succeeded. A failure goes to the
    // caller: OpenZipBtnClick returns to the previous name, and ShowArchiveChanged empties the
    // list.
    Zipper->ReadZip();
  }
  // The number is part of the folder name of each viewed copy, so an entry that lies at the same
  // offset after a new reading is not mistaken for the earlier one.
  ++directoryRead_;
  ShowDirectory();
  for (QToolButton* button : {BtnAddFileToZip, BtnExtractFiles, ZipCommentBtn}) button->setEnabled(true);
}

void TZipForm::ShowDirectory() {
  directoryReplaced_ = false;
  // The rows are made anew and carry no selection, which is why the picked entries are selected
  // again afterwards. Operations clear their picks only after the hold has ended, so the picks are
  // still there when End calls this.
  FillList();
  // The entries still picked in the operation stay selected.
  for (int i = 0; i < FilesList->count() && i < Zipper->Count(); ++i)
    if (Zipper->IsPicked(*Zipper->ViewList()->Get(i))) FilesList->item(i)->setSelected(true);
  FilesListClick();
  LblZipName->setText(FileNamePart(Zipper->ZipName()));
  ZipSizeLabel->setText(QString::number(Zipper->ZipSize()) + QStringLiteral(" bytes"));
  LblNumOfFiles->setText(QString::number(Zipper->Count()) + QStringLiteral(" files"));
}

void TZipForm::FillList() {
  QStringList lines;
  Zipper->ListEntries(lines);
  // Painting is off while the rows are replaced, so a long list is drawn once and not in between.
  FilesList->setUpdatesEnabled(false);
  FilesList->clear();
  FilesList->addItems(lines);
  FilesList->setUpdatesEnabled(true);
  // Clearing the list drops the selection without a selection signal. Without this call, Delete
  // and the file comment would stay enabled with no row selected.
  FilesListClick();
}

void TZipForm::Report(const QString& line) { Infowin->appendPlainText(line); }

QString TZipForm::ZipFolder() const {
  return Zipper->ZipName().isEmpty() ? QDir::homePath() : QFileInfo(Zipper->ZipName()).absolutePath();
}

QList<int> TZipForm::SelectedRows() const {
  QList<int> rows;
  // Walks the rows from the top, so the result is in ascending order however the user clicked. The
  // numbers serve directly as entry indexes, because rows and entries have the same order.
  for (int i = 0; i < FilesList->count(); ++i)
    if (FilesList->item(i)->isSelected()) rows << i;
  return rows;
}

// ---- buttons

void TZipForm::OpenZipBtnClick() {
  const QString previous = Zipper->ZipName();
  try {
    // The '?' in place of a file name has the component ask for an archive, starting in the folder
    // of the current one. A cancelled choice arrives as EUserCanceled and ends the click quietly.
    Zipper->SetZipName(ZipFolder() + QStringLiteral("/?"));
  } catch (const EUserCanceled&) {
    return;
  }
  try {
    RefreshList();
  } catch (...) {
    // The list keeps showing the archive it showed.
    Zipper->SetZipName(previous);
    throw;
  }
}

// The counterpart of RunZip, which writes these controls back to Zipper, so the choices of one run
// are offered at the next. The multi-part and 8.3 name options are not preset and start as the
// dialog itself sets them.
void TZipForm::PresetAddDialog(TZipAddFilesForm& dialog) {
  dialog.Password->setText(Zipper->Password);
  dialog.ZipAction->setCurrentIndex(int(Zipper->ZipAction));
  dialog.RelativeDir->setChecked(Zipper->RelativePaths());
  dialog.RecurseChk->setChecked(Zipper->Recurse);
  dialog.SaveDirInfoChk->setChecked(Zipper->StorePaths());
}

void TZipForm::NewZipBtnClick() {
  TZipAddFilesForm dialog(this);
  PresetAddDialog(dialog);
  ui::TFileDialog chooser;
  chooser.Title = QStringLiteral("Kw Zip - Choose a name for new zip file");
  chooser.Filter = QStringLiteral("Zip Files (*.zip)|*.zip|All Files (*.*)|*.*");
  chooser.InitialDir = ZipFolder();
  chooser.SavedAs = ZipNameFor;
  if (!ui::Dialogs().SaveFile(chooser)) return;
  const QString name = ZipNameFor(chooser.FileName);
  // Typing notes.txt leads to notes.zip, which may exist even when notes.txt does not, so the user
  // has to be asked about the final name as well.
  if (name != chooser.FileName) {
    // The chooser asked about the name typed, not about this one.
    if (kw::files::NameTaken(name) &&
        ui::MessageDlg(QStringLiteral("%1 already exists. Replace it with the new archive?").arg(name),
                       ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
      return;
  }
  if (!ui::ReadOnlyReplaceAgreed(name)) return;
  dialog.RootDir->setText(QFileInfo(name).absolutePath());
  dialog.RelativeDir->setEnabled(!dialog.RootDir->text().isEmpty() && Zipper->StorePaths());
  dialog.setWindowTitle(QStringLiteral("Kw Zip - Add files to ") + name);
  if (ui::ShowModal(dialog) != ui::mrOk) return;

  const QString previous = Zipper->ZipName();
  // The name changes only here, after the last question. A refusal or Cancel further up therefore
  // leaves Zipper on the archive the list shows.
  Zipper->SetZipName(name);
  try {
    // A cancelled run comes back as an exception too, as RunZip throws EAbort for it, so the
    // handler below also covers the user's own Cancel.
    RunZip(dialog, true);
  } catch (...) {
    // Nothing was made: the window goes on with the archive it showed.
    if (!QFileInfo::exists(Zipper->ZipName())) Zipper->SetZipName(previous);
    throw;
  }
}

void TZipForm::BtnAddFileToZipClick() {
  TZipAddFilesForm dialog(this);
  PresetAddDialog(dialog);
  dialog.RootDir->setText(ZipFolder());
  dialog.RelativeDir->setEnabled(Zipper->StorePaths());
  dialog.setWindowTitle(QStringLiteral("Kw Zip - Add files to ") + Zipper->ZipName());
  if (ui::ShowModal(dialog) != ui::mrOk) return;
  RunZip(dialog, false);
}

void TZipForm::RunZip(TZipAddFilesForm& dialog, bool newArchive) {
  // Declared before the hold and so destroyed after it: input is released first, then the gauges
  // are reset, on success, cancel and failure alike.
  const TFinally end([this] { EndOperation(); });
  TRunning running(*this);
  // From here to the start of the work the dialog's choices are copied into Zipper, where they
  // stay as the defaults for the next dialog. The multi-part choice is written each time, so one
  // run in parts does not carry over to the next.
  Zipper->SetFilesList(dialog.SelectedNames());
  Zipper->SetRootDir(dialog.RootDir->text());
  Zipper->Recurse = dialog.RecurseChk->isChecked();
  Zipper->SetStorePaths(dialog.SaveDirInfoChk->isChecked());
  Zipper->SetRelativePaths(dialog.RelativeDir->isChecked());
  Zipper->Password = dialog.Password->text();
  // No removable disks here: "Span Disks" makes numbered parts of a floppy's size.
  Zipper->SetMultiMode(dialog.MultiMode->isChecked() ? TMultiMode::mmBlocks : TMultiMode::mmNone);
  Zipper->ZipAction = TZipAction(dialog.ZipAction->currentIndex());
  Zipper->Store83Names = dialog.Store83Format->isChecked();
  kw::core::ProcessMessages();
  // Asked before ZipNew runs, because afterwards the file's existence no longer tells whether
  // there was an old archive. It decides on the line that says the old one was left alone.
  const bool replacing = newArchive && QFileInfo::exists(Zipper->ZipName());
  int zipped = 0;
  std::optional<QString> changed;
  {
    const kw::ui::TWaitCursor busy;
    try {
      zipped = newArchive ? Zipper->ZipNew() : Zipper->Zip();
    } catch (const EUserCanceled&) {
      Report(QStringLiteral("Zipping cancelled; the archive was left as it was."));
      // An archive that was being added to is read again even after a cancel. For a new one
      // NewZipBtnClick sees to the name instead, when the EAbort thrown below reaches it.
      if (!newArchive) RefreshList();
      throw kw::EAbort();
    } catch (const EZipChanged& error) {
      // Only the text is kept here. The message has to wait until the wait cursor is gone and the
      // hold has ended, or the user could not answer it.
      changed = error.Message();
    }
  }
  if (changed) {
    running.End();
    return ShowArchiveChanged(*changed);
  }
  if (running.End()) Report(TooLateToCancel());
  // The count for a new archive is logged before RefreshList, so the log has it even when the
  // archive cannot be read. For an existing archive the line comes after the reading.
  if (newArchive) Report(zipped <= 0 ? QStringLiteral("No files were Zipped!") : QStringLiteral("%1 Files Zipped!").arg(zipped));
  if (replacing && zipped <= 0) Report(QStringLiteral("%1 was left as it was.").arg(FileNamePart(Zipper->ZipName())));
  QApplication::beep();
  RefreshList();
  if (!newArchive) Report(zipped <= 0 ? QStringLiteral("No files were Zipped!") : QStringLiteral("%1 Files Zipped!").arg(zipped));
}

void TZipForm::EndOperation() {
  Gauge1->setValue(0);
  Gauge2->setValue(0);
  CurrentFileLabel->setText(QStringLiteral("file name"));
}

void TZipForm::BtnExtractFilesClick() {
  TZipExtractForm dialog(this);
  dialog.DestDir->setText(ZipFolder());
  // With rows selected the dialog opens on the selected files, otherwise on all files.
  const bool anySelected = !FilesList->selectedItems().isEmpty();
  (anySelected ? dialog.SelectedFiles : dialog.AllFilesRBtn)->setChecked(true);
  dialog.Overwrite->setCurrentIndex(0);
  dialog.RecreateDir->setChecked(Zipper->RecreateDirs);
  dialog.RetainAttributesChk->setChecked(Zipper->RetainAttributes);
  dialog.Password->setText(Zipper->Password);
  if (ui::ShowModal(dialog) != ui::mrOk) return;

  // RunZip leaves the names of the added files in this same list. They have to go, as for an
  // extraction the list holds the mask.
  Zipper->FilesList().clear();
  Zipper->SetDestDir(dialog.DestDir->text());
  Zipper->OverwriteMode = TUZOverwriteMode(dialog.Overwrite->currentIndex());
  Zipper->RecreateDirs = dialog.RecreateDir->isChecked();
  Zipper->RetainAttributes = dialog.RetainAttributesChk->isChecked();
  Zipper->Password = dialog.Password->text();
  // Exactly one of the three ways takes effect, since the radio buttons are exclusive: everything
  // through DoAll, a mask as the only line of the files list, or the selected rows as picked
  // entries. The other two are reset here so that nothing remains from an earlier run.
  Zipper->DoAll = dialog.AllFilesRBtn->isChecked();
  if (dialog.UseMask->isChecked()) Zipper->FilesList().append(dialog.ExtractMask->text());
  Zipper->SetPickedEntries(dialog.SelectedFiles->isChecked() ? SelectedRows() : QList<int>());

  // Both counters are raised by callbacks during UnZip, unzipped_ also when an entry is only
  // viewed, so they start from zero for each extraction.
  unzipped_ = 0;
  skippedNames_ = 0;
  int result = 0;
  std::optional<QString> changed;
  bool tooLate = false;
  {
    // Being declared first, this runs after the hold has ended. If the archive was read again
    // during the work, End still finds the picks and selects those rows; only then are they
    // cleared.
    const TFinally end([this] {
      EndOperation();
      Zipper->SetPickedEntries({});
      CurrentFileLabel->clear();
    });
    // Extraction can be stopped too.
    TRunning running(*this);
    const kw::ui::TWaitCursor busy;
    try {
      result = Zipper->UnZip();
    } catch (const EUserCanceled&) {
      // UnZip returned no result, so the number comes from the tally kept by OnEndUnZip. The
      // return still releases the hold and resets the gauges through the destructors.
      Report(QStringLiteral("Cancelled after unzipping %1 files").arg(unzipped_));
      return;
    } catch (const EZipChanged& error) {
      changed = error.Message();
    }
    // The answer is kept and reported below, after the block has put the gauges and picks back.
    // When the archive was changed, that message comes first and the late Cancel is not mentioned.
    tooLate = running.End();
  }
  if (changed) return ShowArchiveChanged(*changed);
  if (tooLate) Report(TooLateToCancel());
  // The first line is for an archive that has entries of which none was extracted. An archive
  // without entries gets "0 Files Unzipped" instead.
  if (result <= 0 && Zipper->Count() > 0)
    Report(QStringLiteral("No Files Unzipped!"));
  else
    Report(QStringLiteral("%1 Files Unzipped").arg(result));
  if (skippedNames_ > 0)
    Report(QStringLiteral("%1 Files Skipped: names too long for this file system").arg(skippedNames_));
}

void TZipForm::FilesListDblClick() {
  const int index = FilesList->currentRow();
  if (index < 0 || index >= Zipper->Count()) return;
  const TFinally end([this] {
    Gauge1->setValue(0);
    Gauge2->setValue(0);
    CurrentFileLabel->clear();
  });
  try {
    ViewEntry(index);
  } catch (const EZipChanged& error) {
    // By now ViewEntry has been left, so its settings are restored and its hold has ended, and the
    // message can be answered.
    ShowArchiveChanged(error.Message());
  }
}

// The copy goes into the window's private folder, in a folder of the entry's place in the archive
// so that two entries of the same name never share a copy, without execute permission.
void TZipForm::ViewEntry(int index) {
  const QString entry = Zipper->EntryFullName(index);
  // Where the entry lies in the archive tells it from another of the same name.
  const TZipEntry header = Zipper->ViewList()->Get(index);
  // On the third reading, an entry on disk 0 at offset 1024 gets the folder 3-0-1024. The row
  // number would not do, since sorting changes it.
  const QString place =
      QStringLiteral("%1-%2-%3").arg(directoryRead_).arg(header->DiskStart).arg(header->LocalOffset);
  // An entry viewed earlier from the same reading has its copy already and is opened without a
  // second extraction.
  QString copy = viewFolder_.CopyOf(place);
  // A copy made before shows the entry only while the archive is the one read.
  if (!copy.isEmpty() && !ArchiveStillShown()) return;
  if (copy.isEmpty()) {
    const QString destDir = Zipper->DestDir();
    const QString rootDir = Zipper->RootDir();
    const QStringList filesList = Zipper->FilesList();
    const bool recreateDirs = Zipper->RecreateDirs;
    const bool retain = Zipper->RetainAttributes;
    const bool doAll = Zipper->DoAll;
    const TUZOverwriteMode overwrite = Zipper->OverwriteMode;
    // Viewing borrows the component that also holds the user's settings for extracting and adding,
    // so they must come back on every way out, including the early returns and exceptions below.
    // SyncToDisk is set to true and the picks are emptied rather than returned to noted values.
    const TFinally restore([&] {
      Zipper->SetDestDir(destDir);
      Zipper->SetRootDir(rootDir);
      Zipper->SetFilesList(filesList);
      Zipper->RecreateDirs = recreateDirs;
      Zipper->RetainAttributes = retain;
      Zipper->DoAll = doAll;
      Zipper->OverwriteMode = overwrite;
      Zipper->SyncToDisk = true;
      Zipper->SetPickedEntries({});
      viewEntry_.clear();
    });
    // The picked index alone says what to extract, which is why DoAll is off and the files list is
    // empty. The folder serves this one entry, so overwriting without a question can only meet an
    // earlier copy of it.
    Zipper->SetDestDir(viewFolder_.Path() + '/' + place);
    Zipper->SetRootDir({});
    Zipper->FilesList().clear();
    Zipper->SetPickedEntries({index});
    Zipper->RecreateDirs = true;
    Zipper->RetainAttributes = false;
    Zipper->DoAll = false;
    Zipper->OverwriteMode = TUZOverwriteMode::Always;
    // A copy in the private folder needs no flush to the disk: one of the whole destination file
    // system would keep the user waiting for every other program's writes too.
    Zipper->SyncToDisk = false;
    // A name set here makes ZipperStartUnZip note in viewCopy_ the file the component really
    // writes. viewCopy_ is emptied first, so the name from an earlier viewing is not used when no
    // extraction starts.
    viewEntry_ = entry;
    viewCopy_.clear();
    TRunning running(*this);
    const kw::ui::TWaitCursor busy;
    try {
      const int unzipped = Zipper->UnZip();
      // Cancel given while the copy was flushed still stops the viewer.
      if (running.End()) return;
      // A copy is remembered only when an entry was extracted, its name was noted and a regular
      // file is there. After a failure the next double click tries again, and a folder is never
      // opened as a document.
      if (unzipped > 0 && !viewCopy_.isEmpty() && QFileInfo(viewCopy_).isFile()) {
        viewFolder_.Remember(place, viewCopy_);
        copy = viewCopy_;
      }
    } catch (const EUserCanceled&) {
      // The user stopped it: nothing to show, and nothing went wrong.
      return;
    }
  }
  if (copy.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Couldn't UnZip the file"));
    return;
  }
  // Tested on the copy's own name just before opening, so a copy taken from an earlier viewing
  // goes through the same check.
  if (IsProgramOrScript(copy)) {
    ui::ShowMessage(QStringLiteral("%1 is a program or a script. It is not opened from the archive; "
                                   "extract it to look at it.")
                        .arg(FileNamePart(copy)));
    return;
  }
  if (!OpenDocument(copy)) ui::ShowMessage(QStringLiteral("No program associated with this file's extension"));
}

void TZipForm::BtnDeleteClick() {
  if (FilesList->selectedItems().isEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Delete the highlighted file(s) from the zip file?"), ui::TMsgDlgType::mtConfirmation,
                     ui::mbOKCancel) != ui::mrOk)
    return;
  // Names or a mask left by an earlier operation are removed, so that the picked rows alone say
  // what is deleted.
  Zipper->FilesList().clear();
  Zipper->SetPickedEntries(SelectedRows());
  int deleted = 0;
  std::optional<QString> changed;
  {
    const TFinally end([this] { Zipper->SetPickedEntries({}); });
    TRunning running(*this);
    const kw::ui::TWaitCursor busy;
    try {
      deleted = Zipper->RemoveEntries();
    } catch (const EUserCanceled&) {
      // The archive is unchanged, so the rows still match and there is no need to read it again.
      Report(QStringLiteral("Deleting cancelled; the archive was left as it was."));
      return;
    } catch (const EZipChanged& error) {
      changed = error.Message();
    }
    if (running.End()) Report(TooLateToCancel());
  }
  if (changed) return ShowArchiveChanged(*changed);
  // Removing entries shifts the indexes of those after them: with entry 2 gone, the former entry 3
  // is number 2. The rows are therefore built anew from the archive.
  RefreshList();
  FilesListClick();
  if (deleted == 0) Report(QStringLiteral("No files were deleted; the archive was left as it was."));
}

void TZipForm::BtnCancelClick() {
  QApplication::beep();
  // Asks the component to stop. The operation then ends with EUserCanceled, or, when its work was
  // already done, End finds the Canceled flag and the log says so.
  Zipper->Cancel();
}

// Called before an action that relies on the shown rows. On false the list has been replaced and
// the user told, so the caller must return without using a row or index it took earlier.
bool TZipForm::ArchiveStillShown() {
  if (Zipper->ArchiveUnchanged()) return true;
  ShowArchiveChanged(QStringLiteral("%1 was changed by another program. Nothing was done; the list shows the archive "
                                    "as it is now.")
                         .arg(Zipper->ZipName()));
  return false;
}

void TZipForm::ZipCommentBtnClick() {
  if (!ArchiveStillShown()) return;
  QString old;
  try {
    // Getting the comment can itself find the archive changed, even just after the check above.
    old = Zipper->ZipComment();
  } catch (const EZipChanged& error) {
    return ShowArchiveChanged(error.Message());
  }
  const auto text = EditComment(QStringLiteral("Edit Zip Comment for ") + FileNamePart(Zipper->ZipName()), old, QString());
  if (!text) return;
  // The new text is set in the component first and written to disk by SaveComments.
  Zipper->SetZipComment(*text);
  SaveComments(QString(), *text);
}

void TZipForm::FileCommentBtnClick() {
  // The one row selected, which need not be the current one after a Ctrl+click.
  const QList<int> rows = SelectedRows();
  // The count can be lower than the row when the directory was replaced, so the row is checked
  // against it before it serves as an index.
  if (rows.size() != 1 || rows[0] >= Zipper->Count()) return;
  if (!ArchiveStillShown()) return;
  const int index = rows[0];
  // The full name, and not the index, identifies a text that could not be saved, because another
  // reading or sorting can give the entry a different index.
  const QString entry = Zipper->EntryFullName(index);
  QString old;
  try {
    old = Zipper->EntryComment(index);
  } catch (const EZipChanged& error) {
    return ShowArchiveChanged(error.Message());
  }
  const auto text = EditComment(QStringLiteral("Edit File Comment for ") + Zipper->EntryFileName(index), old, entry);
  if (!text) return;
  Zipper->SetEntryComment(index, *text);
  SaveComments(entry, *text);
}

// The memo gives line ends back as "\n": a comment written with "\r\n" that the user did not
// touch is no change, and the archive keeps it as it is.
std::optional<QString> TZipForm::EditComment(const QString& caption, const QString& old, const QString& entry) {
  // Returns nothing both for Cancel and for a text without change, so the callers write to the
  // archive only when there is something new.
  TZipCommentForm form(this);
  form.CommentMemo->clear();
  form.setWindowTitle(caption);
  // A text whose saving was cancelled, or met a changed archive, is offered again, but only for
  // the same archive and the same entry. It is kept until a comment has been saved, so closing
  // this dialog with Cancel does not lose it.
  const bool unsaved =
      unsavedComment_ && unsavedComment_->archive == Zipper->ZipName() && unsavedComment_->entry == entry;
  form.CommentMemo->setPlainText(unsaved ? unsavedComment_->text : old);
  QString text;
  // A comment that does not fit is refused, and the dialog comes back with the text as typed.
  while (true) {
    if (ui::ShowModal(form) != ui::mrOk) return std::nullopt;
    text = form.CommentMemo->toPlainText();
    // The limit counts encoded bytes, not characters, so a text with accented letters can be
    // refused although its character count looks small enough.
    if (CommentFits(text)) break;
    ui::ShowMessage(QStringLiteral("The comment is too long: a zip comment holds at most %1 bytes (%2 now). "
                                   "Please shorten it.")
                        .arg(MaxCommentBytes)
                        .arg(EncodeZipText(text).size()));
  }
  // The pairs are replaced before the single "\r", or "\r\n" would become two line ends;
  // "a\r\nb\rc" is compared as "a\nb\nc". The comparison is with the archive's comment and not
  // with the text offered, so an unsaved text confirmed without a touch still counts as a change
  // and is saved.
  if (text == QString(old).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n')) return std::nullopt;
  return text;
}

// A save that fails drops the edit; the list then shows the archive as it is on disk.
void TZipForm::SaveComments(const QString& entry, const QString& text) {
  try {
    TRunning running(*this);
    Zipper->SaveModifiedArchive();
    if (running.End()) Report(TooLateToCancel());
    // Reached only when the save did not throw. Until then an earlier unsaved text stays
    // available.
    unsavedComment_.reset();
  } catch (const EUserCanceled&) {
    // The hold ended when the try block was left, so the text can be stored and the archive read
    // again here. The reading drops the comment set in the component, and this member is then the
    // only place that has it.
    unsavedComment_ = TUnsavedComment{Zipper->ZipName(), entry, text};
    Report(QStringLiteral("Saving the comment cancelled; the archive was left as it was. The comment comes back "
                          "when you edit it again."));
    RefreshList();
    return;
  } catch (const EZipChanged& error) {
    unsavedComment_ = TUnsavedComment{Zipper->ZipName(), entry, text};
    ShowArchiveChanged(error.Message() + QStringLiteral(" The comment you typed comes back when you edit it again."));
    return;
  } catch (...) {
    // The list is put in step with the file before the error goes on to the caller.
    RefreshList();
    throw;
  }
  RefreshList();
}

// The list shows the archive as it is now; the user picks or edits again on it.
void TZipForm::ShowArchiveChanged(const QString& message) {
  try {
    // The reading comes before the message, so the user sees the current rows behind it.
    // RefreshList sets up a hold of its own, and the message needs input, so callers end theirs
    // first.
    RefreshList();
  } catch (const std::exception& error) {
    ShowNoEntries();
    // One box tells both that the archive changed and why it could not be read.
    ui::ShowMessage(message + QLatin1Char(' ') + QString::fromUtf8(error.what()));
    return;
  }
  ui::ShowMessage(message);
}

// The archive cannot be read now: no rows rather than old ones.
void TZipForm::ShowNoEntries() {
  FilesList->clear();
  // Called by hand, as in FillList, because clearing the list sends no selection signal.
  FilesListClick();
  LblNumOfFiles->setText(QStringLiteral("0 files"));
  ZipSizeLabel->clear();
}

void TZipForm::FilesListClick() {
  const int selected = int(FilesList->selectedItems().size());
  // A comment belongs to one entry, so this button needs exactly one selected row, while deleting
  // takes one or more.
  FileCommentBtn->setEnabled(selected == 1);
  BtnDelete->setEnabled(selected >= 1);
}

void TZipForm::Header1SectionClick(int section) {
  static constexpr TZipSortMode Modes[] = {TZipSortMode::ByFileName, TZipSortMode::ByDate, TZipSortMode::ByNone,
                                           TZipSortMode::ByUnCompressedSize, TZipSortMode::ByCompressedSize,
                                           TZipSortMode::ByRate, TZipSortMode::ByDirectoryName, TZipSortMode::ByName};
  // Time leaves here, so its place in Modes is never used and only keeps the later ones aligned
  // with their sections. Disk, the last section, sorts by the full name, as the window does at its
  // start.
  if (section < 0 || section > secDisk || section == secTime) return;
  Zipper->SetSortMode(Modes[section]);
  // Only the order changes, so the file is not read again and the reading number stays. Copies
  // made for viewing remain usable, since their folders are named by offset and not by row.
  FillList();
}

bool TZipForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FilesList && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !FilesList->selectedItems().isEmpty()) {
    BtnDeleteClick();
    // The key is used up here; the list does not see it as well.
    return true;
  }
  return TGradientForm::eventFilter(watched, event);
}

void TZipForm::done(int result) {
  // The copies made for viewing are removed when the dialog ends, before the base class closes it.
  viewFolder_.Clear();
  TGradientForm::done(result);
}

// ---- the component's events

void TZipForm::ZipperStartUnzipInfo(int numFiles, qint64 totalBytes) {
  // A line that looks empty separates this run from the earlier ones in the log.
  Report(QStringLiteral(" "));
  Report(QStringLiteral("Number of files to be unzipped: %1").arg(numFiles));
  Report(QStringLiteral("Total bytes to process: %1").arg(totalBytes));
  Report(QStringLiteral("Files unzipping to: ") + Zipper->DestDir());
}

void TZipForm::ZipperStartUnZip(int fileIndex, const QString& fName, bool& skip) {
  // Only ViewEntry sets viewEntry_, so an ordinary extraction leaves viewCopy_ alone.
  if (!viewEntry_.isEmpty()) {
    viewCopy_ = fName;
  }
  Report(QStringLiteral("Unzipping ") + fName + QStringLiteral(". Method -> ") + Zipper->EntryMethod(fileIndex));
  CurrentFileLabel->setText(Zipper->EntryFileName(fileIndex));
  // Draws the label at once; an ordinary update would wait for the event loop, which may not run
  // before the file is done.
  CurrentFileLabel->repaint();
}

// Yes replaces the file, Ignore extracts under another name, Cancel ends the whole run, and any
// other result, such as No, keeps the existing file. The loop is there for renaming: a chooser
// that is cancelled, or a name already taken, brings the question back.
void TZipForm::ZipperPromptForOverwrite(bool& overWriteIt, QString& fName) {
  while (true) {
    TZipOvrWriteForm form(this);
    form.LblOvrWriteMsg->setText(QStringList{QStringLiteral("The file"), '"' + fName + '"',
                                             QStringLiteral("already exists."), QStringLiteral("Do you want to overwrite it?")}
                                     .join('\n'));
    switch (ui::ShowModal(form)) {
      case ui::mrYes:
        overWriteIt = true;
        return;
      case ui::mrCancel:
        // The exception leaves through the component's UnZip and is caught by the method that
        // started it, which treats it like the Cancel button.
        throw EUserCanceled(QStringLiteral("Cancel"));
      case ui::mrIgnore: {
        ui::TFileDialog chooser;
        chooser.Title = QStringLiteral("Rename");
        chooser.InitialDir = QFileInfo(fName).absolutePath();
        chooser.FileName = FileNamePart(fName);
        chooser.OverwritePrompt = false;  // an existing name is refused below, never replaced
        if (!ui::Dialogs().SaveFile(chooser)) continue;
        // A link that leads nowhere is a name taken all the same.
        if (const QFileInfo chosen(chooser.FileName); chosen.exists() || chosen.isSymLink()) {
          ui::ShowMessage(QStringLiteral("File already exists!"));
          continue;
        }
        // The reference carries the new name back to the component. The flag has to be true as
        // well, since false would mean that the entry is not written at all.
        fName = chooser.FileName;
        overWriteIt = true;
        return;
      }
      default:
        overWriteIt = false;
        return;
    }
  }
}

void TZipForm::ZipperSkippingFile(TSkipReason reason, int fileIndex) {
  if (reason == TSkipReason::srNameTooLong) {
    // The long part may be a folder: the whole name says which entry it is.
    ++skippedNames_;
    Report(QStringLiteral("...Skipping file ") + Zipper->EntryFullName(fileIndex) + QStringLiteral(". Reason: Name Too Long"));
    return;
  }
  Report(QStringLiteral("...Skipping file ") + Zipper->EntryFileName(fileIndex) + QStringLiteral(". Reason: ") +
         (reason == TSkipReason::srNoOverwrite ? QStringLiteral("Avoid Overwrite") : QStringLiteral("Bad Password")));
}

// The password is asked masked and never shown back.
void TZipForm::ZipperBadPassword(int fileIndex, QString& newPassword) {
  const QString name = Zipper->EntryFileName(fileIndex);
  QString value;
  if (PasswordInputQuery(QStringLiteral("Wrong Password for ") + name,
                         QStringLiteral("Enter new password, or Cancel to skip this file"), value, QChar('*'))) {
    // The reference hands the new password to the component. After Cancel it is left as it was,
    // and the failure is shown and logged.
    newPassword = value;
    return;
  }
  ui::MessageDlg(QStringLiteral("Invalid Password for file ") + name, ui::TMsgDlgType::mtError, ui::mbOK,
                 QStringLiteral("Password Error"));
  Report(QStringLiteral("...Invalid password for file ") + name);
}

void TZipForm::ZipperBadCRC(int calcCrc, int storedCrc, int fileIndex) {
  const QString name = Zipper->EntryFileName(fileIndex);
  // Tells the user and logs both values, but gives the component no answer back, so what becomes
  // of the file is not decided here.
  ui::MessageDlg(QStringLiteral("Bad CRC for file ") + name, ui::TMsgDlgType::mtError, ui::mbOK, QStringLiteral("CRC Error"));
  Report(QStringLiteral("...Bad CRC for file ") + name);
  Report(QStringLiteral("......Stored CRC is     %1").arg(storedCrc));
  Report(QStringLiteral("......Calculated CRC is %1").arg(calcCrc));
}

void TZipForm::ZipperInCompleteZip(TIncompleteZipMode& incompleteMode) {
  const int answer = ui::MessageDlg(
      QStringLiteral("This zip file is not complete.  It may be part of a\r\nmuliple part zip file.  If so, press "
                     "CANCEL, then insert\r\nthe last disk of the disk set and try again.\r\nIf you think it may be a "
                     "corrupted zip file, press OK and\r\nan attempt will be made to read as much of the zip file as "
                     "possible."),
      ui::TMsgDlgType::mtError, ui::mbOKCancel);
  // OK has the component read what it can from a damaged file. Cancel, or closing the box, takes
  // the file for one part of a set.
  incompleteMode = answer == ui::mrOk ? TIncompleteZipMode::izAssumeBad : TIncompleteZipMode::izAssumeMulti;
}

void TZipForm::ZipperGetNextDisk(int nextDisk, QString& fName) {
  if (Zipper->GetMultiMode() != TMultiMode::mmSpan) {
    // Parts in numbered files need no disk changed, so the name is worked out without a question:
    // for set.zip, part 2 is set.002.
    fName = PartName(fName, nextDisk);
    return;
  }
  // The operation has put up a wait cursor, which would be wrong over a question. It is taken off
  // here and set again below, so that Qt's stack of override cursors is as deep afterwards as
  // before.
  QApplication::restoreOverrideCursor();
  const int answer = ui::MessageDlg(QStringLiteral("Please insert disk %1 of the multi-disk set.").arg(nextDisk),
                                    ui::TMsgDlgType::mtConfirmation, ui::mbOKCancel);
  // An empty name is how the refusal goes back to the component; after OK the name stays as it
  // came.
  if (answer != ui::mrOk) fName.clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TZipForm::ZipperStartZipInfo(int numFiles, qint64 totalBytes) {
  Report(QStringLiteral(" "));
  Report(QStringLiteral("Number of files to be zipped: %1").arg(numFiles));
  Report(QStringLiteral("Total bytes to process: %1").arg(totalBytes));
}

void TZipForm::ZipperStartZip(const QString& fName) {
  Report(QStringLiteral("Zipping ") + fName);
  CurrentFileLabel->setText(FileNamePart(fName));
  CurrentFileLabel->repaint();
}

void TZipForm::ZipperEndZip(const QString& fName, qint64 uncompressedSize, qint64 compressedSize,
                            qint64 currentZipSize) {
  Report(QStringLiteral(" %1 zipped. %2 %3 %4%")
             .arg(FileNamePart(fName))
             .arg(uncompressedSize)
             .arg(compressedSize)
             .arg(Saving(uncompressedSize, compressedSize)));
  // The label follows the archive as it grows. RefreshList writes the final size after the run.
  ZipSizeLabel->setText(QString::number(currentZipSize) + QStringLiteral(" bytes"));
}

// Returns when the window is closed. The form lives on the stack, so its component and settings go
// with it, and the next call starts with the constructor's defaults.
void ShowZipForm(QWidget* owner) {
  TZipForm form(owner);
  ui::ShowModal(form);
}

}  // namespace kw::zip
