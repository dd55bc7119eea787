/*
 * Lays out two printed lists, contacts and calendar, as banded reports and sends them to the
 * printer. A form's constructor places the page header and the bands, then installs an
 * OnPrintBands callback; Print later starts the report, and the callback walks the data sets and
 * prints one band per record. Bound fields therefore show the record the cursor stands on when
 * their band is printed, not when the form is built. Columns start from fixed positions for the
 * paper size and move right when the locale's dates need more room.
 */
#include "pim/ListReports.h"

#include "pim/PimGrids.h"
#include "pim/PrintDialogParts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/print/Printer.h"
#include "platform/report/QrCtrls.h"
#include "platform/report/QrProgress.h"
#include "platform/ui/InputHold.h"
#include "platform/report/QuickRep.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <algorithm>

using kw::db::TDataSet;
using kw::report::taRightJustify;
using kw::report::TQRBand;
using kw::report::TQRDBText;
using kw::report::TQRLabel;
using kw::report::TQrPage;
using kw::report::TQRPrintable;
using kw::report::TQRSysData;
using kw::report::TQuickRep;

namespace {

// Positions, widths and margins are in millimetres, while paper sizes are given in inches; margins
// stated in inches are multiplied by this.
constexpr double kInch = 25.4;

// Millimetres `text` takes in the lists' type at `pointSize`, as the printer's font substitution
// gives it.
double TextMm(const QString& text, int pointSize) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(pointSize);
  const QFontMetricsF metrics(font);
  // The advance is in pixels, so dividing by the metrics' own dots per inch gives inches: 96
  // pixels at 96 dpi are 1 inch, or 25.4 mm.
  return metrics.horizontalAdvance(text) / metrics.fontDpi() * kInch;
}

// Where a right-aligned column that must hold `widest` ends: at `end`, or further right when the
// text would reach past `start`.
double ColumnEnd(double start, double end, const QString& widest, int pointSize) {
  // The extra 1.0 keeps a millimetre free beside the text. With start 0 and end 20.9, a text of 15
  // mm needs only 16 and the column stays at 20.9; one of 22 mm moves it to 23.
  return std::max(end, start + TextMm(widest, pointSize) + 1.0);
}

// The widest date the locale's short form writes: each month, its figures all "0".
QString WidestDate(int pointSize) {
  QString widest;
  for (int month = 1; month <= 12; ++month) {
    // All twelve months are tried because a short form may write the month by name, with a
    // different width each time. Day 28 exists in every month and always has two figures.
    QString text = QLocale().toString(QDate(2000, month, 28), QLocale::ShortFormat);
    for (QChar& c : text)
      if (c.isDigit()) c = u'0';
    // In a form such as M/d/yy, January gives "0/00/00" and October the wider "00/00/00", which
    // replaces it; November and December only tie, and a tie keeps the earlier text.
    if (TextMm(text, pointSize) > TextMm(widest, pointSize)) widest = text;
  }
  return widest;
}

// Paper size in inches, margins in millimetres, then the font size that the column widths are also
// measured with. Changing that size here changes both the type and the measuring.
TQrPage PageOf(TListPaper paper) {
  if (paper == TListPaper::Letter) return {{8.5, 11}, {0.8 * kInch, 0.8 * kInch, 0.8 * kInch, 0.8 * kInch}, 10};
  return {{5.5, 8.5}, {0.3 * kInch, 0, 0.5 * kInch, 0.3 * kInch}, 8};
}

TQRLabel* Label(TQRBand& band, const char* name, double left, double top, const QString& caption, bool bold = false) {
  auto* label = Named(new TQRLabel(band, left, top, caption), name);
  label->Bold = bold;
  return label;
}

// The x position is passed on as for a left-aligned label, but with right justification it marks
// where the text ends, so captions of different lengths line up on their right edge.
TQRLabel* RightLabel(TQRBand& band, const char* name, double end, double top, const QString& caption, bool bold) {
  TQRLabel* label = Label(band, name, end, top, caption, bold);
  label->Alignment = taRightJustify;
  return label;
}

TQRDBText* Field(TQRBand& band, const char* name, double left, double top, TDataSet& data, const char* field) {
  return Named(new TQRDBText(band, left, top, data, QLatin1String(field)), name);
}

// The page header both lists share: the suite's name, the list's title and the page number.
struct THeader {
  // Filled by position in both constructors, so a field added or moved here needs the same change
  // in those braces.
  double height, nameLeft, top;
  QString title;
  double titleLeft;
  int titleSize;
  bool titleBold;
  QString pageText;
  double pageLeft;
};

void AddHeader(TQuickRep& report, const THeader& h) {
  auto& band = *Named(new TQRBand(kw::report::rbPageHeader, h.height, report), "QRBandPageHeader");
  Label(band, "QRLabelSuite", h.nameLeft, h.top, QStringLiteral("Ve Ruvevu"));
  TQRLabel* title = Label(band, "QRLabelTitle", h.titleLeft, h.top, h.title, h.titleBold);
  title->FontSize = h.titleSize;
  Named(new TQRSysData(band, h.pageLeft, h.top, h.pageText), "QRSysDataPage");
}

TQuickRep* NewReport(QWidget& form, TListPaper paper, const char* name, const QString& title) {
  const bool letter = paper == TListPaper::Letter;
  // The form and the report need distinct names: "CbQrList" gives "CbQrListForm" and "CbQrList" on
  // letter paper, "CbQrList3Form" and "CbQrList3" on half letter.
  form.setObjectName(QLatin1String(name) + (letter ? "Form" : "3Form"));
  auto* report = new TQuickRep(PageOf(paper), &form);
  report->setObjectName(QLatin1String(name) + (letter ? "" : "3"));
  report->SetTitle(title);
  return report;
}

// Layout of a contact block; the two sizes differ only in these positions.
struct TContactColumns {
  // Filled by position in ContactColumns, so the order of the fields is part of the layout. A size
  // reads either emailLeft or labelEnd, depending on boldCaptions; the other one is 0 in its
  // table.
  double headerHeight, headerTop, titleLeft, pageLeft;
  int titleSize;
  QString pageText;
  int hyphens;
  double nameLeft, phoneEnd, faxEnd, numberLeft, addressLeft;
  bool boldCaptions;
  QString phoneCaption, faxCaption;
  double emailLeft, labelEnd, pgpEnd, noteEnd, valueLeft, noteLeft;
  double noteHeight, noteDateEnd, noteTextLeft;
};

const TContactColumns& ContactColumns(TListPaper paper) {
  // Static, so the returned reference stays valid after the call and the tables are built once.
  static const TContactColumns letter{8.5,  2.1,   65.6,  156.6, 12,    QStringLiteral("Page"),
                                      151,  1.1,   63.0,  62.7,  64.6,  104.8,
                                      false, QStringLiteral("Phone:"), QStringLiteral("Fax:"),
                                      3.2,  0,     13.5,  13.8,  14.8,  15.9,  4.2, 20.9, 26.5};
  static const TContactColumns half{5.3,  0,     43.9,  104.8, 10,    QStringLiteral("Page  "),
                                    121,  0,     56.1,  56.1,  57.1,  87.3,
                                    true, QStringLiteral("Phone"), QStringLiteral("Fax"),
                                    0,    10.6,  10.6,  10.6,  11.6,  11.6,  3.7, 12.2, 13.0};
  return paper == TListPaper::Letter ? letter : half;
}

}  // namespace

TCbQrListForm::TCbQrListForm(TListPaper paper, TDataSet& contacts, TDataSet& notes)
    : contacts_(contacts), notes_(notes) {
  const QString title = QStringLiteral("Contact Book List");
  Report = NewReport(*this, paper, "CbQrList", title);
  const TContactColumns& c = ContactColumns(paper);
  AddHeader(*Report, {c.headerHeight, 1.1, c.headerTop, title, c.titleLeft, c.titleSize, true, c.pageText, c.pageLeft});

  const bool b = c.boldCaptions;
  auto& band = *Named(new TQRBand(kw::report::rbDetail, 28.3, *Report), "QRBandContact");
  contactBand_ = &band;
  Label(band, "QRLabelLine", 2.1, 2.1, QString(c.hyphens, u'-'));
  // The caption "Name" is a placeholder: OnPrint replaces the text whenever the band is printed,
  // which lets one label join two fields. The lambda holds this form, so the form must outlive the
  // printing.
  Label(band, "CbQrLabelName", c.nameLeft, 6.3, QStringLiteral("Name"))->OnPrint =
      [this](const TQRPrintable* sender, QString& text) { CbQrLabelNamePrint(sender, text); };
  RightLabel(band, "QRLabelPhone", c.phoneEnd, 6.3, c.phoneCaption, b);
  Field(band, "QRDBTextPhone", c.numberLeft, 6.3, contacts, "PhoneNumber");
  Field(band, "QRDBTextAddress1", c.addressLeft, 6.3, contacts, "Address1");
  Field(band, "QRDBTextCompany", c.nameLeft, 10.6, contacts, "CompanyName");
  RightLabel(band, "QRLabelFax", c.faxEnd, 10.6, c.faxCaption, b);
  Field(band, "QRDBTextFax", c.numberLeft, 10.6, contacts, "FaxNumber");
  Field(band, "QRDBTextAddress2", c.addressLeft, 10.6, contacts, "Address2");
  // Letter size has "Email:" left-aligned; half letter right-aligns it with the other captions.
  if (b)
    RightLabel(band, "QRLabelEmail", c.labelEnd, 14.8, QStringLiteral("Email:"), b);
  else
    Label(band, "QRLabelEmail", c.emailLeft, 14.8, QStringLiteral("Email:"));
  Field(band, "QRDBTextEmail", c.valueLeft, 14.8, contacts, "EMailAddress");
  Field(band, "QRDBTextAddress3", c.addressLeft, 14.8, contacts, "Address3");
  RightLabel(band, "QRLabelPgp", c.pgpEnd, 19.1, QStringLiteral("PGP ID:"), b);
  Field(band, "QRDBTextPgp", c.valueLeft, 19.1, contacts, "PGPIdentity");
  RightLabel(band, "QRLabelNote", c.noteEnd, 23.3, QStringLiteral("Note:"), b);
  Field(band, "QRDBTextNotes", c.noteLeft, 23.3, contacts, "Notes");

  // The note's date whole on the page, its text after it.
  ShowDateInLocale(notes, QStringLiteral("NoteDate"));
  // Letter size starts from 20.9. If the widest date needs 23, the date ends at 23 and the note
  // text below moves by the same 2.1, from 26.5 to 28.6, so the gap between them stays 5.6.
  const double noteDateEnd = ColumnEnd(0, c.noteDateEnd, WidestDate(PageOf(paper).fontSize), PageOf(paper).fontSize);
  auto& noteBand = *Named(new TQRBand(kw::report::rbSubDetail, c.noteHeight, *Report), "QRSubDetailNotes");
  noteBand_ = &noteBand;
  Field(noteBand, "QRDBTextNoteDate", noteDateEnd, 0, notes, "NoteDate")->Alignment = taRightJustify;
  Field(noteBand, "QRDBTextNote", c.noteTextLeft + (noteDateEnd - c.noteDateEnd), 0, notes, "Notes");

  // Starts at the current contact without rewinding, so Print must place the cursor on the first
  // record before the report runs.
  Report->OnPrintBands = [this](TQuickRep& report) {
    for (; !contacts_.Eof(); contacts_.Next()) {
      report.PrintBand(*contactBand_);
      if (!notes_.Active()) continue;
      // The notes follow the current contact as its detail, so they are walked again from their
      // first record after each contact block. A contact without notes reaches Eof at once and
      // prints its block alone.
      for (notes_.First(); !notes_.Eof(); notes_.Next()) report.PrintBand(*noteBand_);
    }
  };
}

void TCbQrListForm::CbQrLabelNamePrint(const TQRPrintable*, QString& text) {
  // Joined with one space: "Ann" and "Lee" print as "Ann Lee".
  text = contacts_.FieldByName(QStringLiteral("FirstName")).AsString() + u' ' +
         contacts_.FieldByName(QStringLiteral("LastName")).AsString();
}

void TCbQrListForm::Print() {
  // Does two jobs: Eof straight after First means there is no contact, and otherwise the cursor is
  // where the OnPrintBands loop has to begin.
  contacts_.First();
  if (contacts_.Eof()) return;
  Report->Print(*kw::print::Printer());
}

TClQrListForm::TClQrListForm(TListPaper paper, TDataSet& tasks, TDataSet& appts) : tasks_(tasks), appts_(appts) {
  const bool letter = paper == TListPaper::Letter;
  const QString title = QStringLiteral("Calendar Tasks & Appointments");
  Report = NewReport(*this, paper, "ClQrList", title);
  AddHeader(*Report, letter ? THeader{8.7, 0, 2.1, title, 56.1, 0, false, QStringLiteral("Page"), 146.1}
                            : THeader{5.3, 0, 0, title, 39.7, 10, true, QStringLiteral("Page"), 104.8});
  const double line = letter ? 4.8 : 4.2;
  // Each column wide enough for the widest date and time in the list's type.
  const int size = PageOf(paper).fontSize;
  ShowDateInLocale(appts, QStringLiteral("CalDate"));
  const double dateEnd = ColumnEnd(0, letter ? 15.6 : 15.7, WidestDate(size), size);
  // The time column first moves along with the date column, then widens if it must. On letter
  // paper with dateEnd 18 the usual end 31.8 becomes 34.2; a time 15 mm wide starting at 19.5
  // needs 35.5, so timeEnd is 35.5.
  const double timeEnd = ColumnEnd(dateEnd + 1.5, (letter ? 31.8 : 30.7) + dateEnd - (letter ? 15.6 : 15.7),
                                   QStringLiteral("00:00 PM"), size);
  // Both headings share this shape. Creating the band does not print it; the callback below
  // decides whether and when it appears.
  const auto heading = [this](const char* name, const char* label, const QString& text) {
    auto* band = Named(new TQRBand(kw::report::rbGroupHeader, 7.9, *Report), name);
    Label(*band, label, 0, 2.1, text);
    return band;
  };
  tasksHeading_ = heading("QRBandTasksHeading", "QRLabelTasks", QStringLiteral("Tasks"));
  taskBand_ = Named(new TQRBand(kw::report::rbSubDetail, line, *Report), "QRSubDetailTasks");
  Field(*taskBand_, "QRDBTextTask", 7.4, 0, tasks, "Task");
  apptsHeading_ = heading("QRBandApptsHeading", "QRLabelAppts", QStringLiteral("Appointments"));
  apptBand_ = Named(new TQRBand(kw::report::rbSubDetail, line, *Report), "QRSubDetailAppts");
  Field(*apptBand_, "QRDBTextCalDate", dateEnd, 0, appts, "CalDate")->Alignment = taRightJustify;
  TQRDBText* time = Field(*apptBand_, "QRDBTextCalTime", timeEnd, 0, appts, "CalTime");
  time->Alignment = taRightJustify;
  // Must stay in step with the sample "00:00 PM" measured for timeEnd: a longer mask would need a
  // longer sample, or the times would outgrow their column.
  time->SetDisplayMask(QStringLiteral("hh:mm AM/PM"));
  // Keeps 3.1 mm after the time. With timeEnd 31.8 that is exactly the usual 34.9; with 35.5 the
  // text starts at 38.6.
  Field(*apptBand_, "QRDBTextAppt", std::max(34.9, timeEnd + 3.1), 0, appts, "Appt");

  // Tasks may be closed and are then skipped with their heading, but appointments are read without
  // asking, so they have to be open.
  Report->OnPrintBands = [this](TQuickRep& report) {
    if (tasks_.Active()) {
      tasks_.First();
      // The heading waits until a first record is known to exist, so an empty list leaves no lone
      // heading on the page.
      if (!tasks_.Eof()) report.PrintBand(*tasksHeading_);
      for (; !tasks_.Eof(); tasks_.Next()) report.PrintBand(*taskBand_);
    }
    appts_.First();
    if (!appts_.Eof()) report.PrintBand(*apptsHeading_);
    for (; !appts_.Eof(); appts_.Next()) report.PrintBand(*apptBand_);
  };
}

void TClQrListForm::Print() {
  // Declared before the input hold, whose callback refers to it, and before the unfollow guard.
  // Locals are destroyed in reverse order, so both are gone before the window is.
  kw::report::TQrProgressForm window(Report->Title());
  // The pages are made while events come in: the windows that show the tables take no input, and
  // closing one cancels the print. The progress window, shown later, keeps its Cancel.
  const kw::ui::TInputHold hold({}, [&window] { window.CancelBut->click(); });
  window.Follow(*Report);
  // The window goes with this print; the report must not tell it of a later one.
  struct TUnfollow {
    TQuickRep& report;
    // A destructor rather than a plain statement after Print, because a cancelled print leaves by
    // exception and the link must be cut then too.
    ~TUnfollow() { report.OnNewPage = nullptr; }
  } unfollow{*Report};
  Report->Print(*kw::print::Printer());
}

// The form is a temporary that lives until Print returns, and the report and its bands go with it.
// The data sets belong to the caller, and their cursors are not put back.
void PrintContactList(TListPaper paper, TDataSet& contacts, TDataSet& notes) {
  TCbQrListForm(paper, contacts, notes).Print();
}

void PrintCalendarList(TListPaper paper, TDataSet& tasks, TDataSet& appts) {
  TClQrListForm(paper, tasks, appts).Print();
}
