#include "pim/ListReports.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/print/Printer.h"
#include "platform/report/QrProgress.h"
#include "platform/report/QuickRep.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTime>
#include <algorithm>
#include <functional>
#include <optional>

using kw::db::TDataSet;
using kw::report::taRightJustify;
using kw::report::TQrBand;
using kw::report::TQrLabel;
using kw::report::TQrPage;
using kw::report::TQuickRep;

namespace {

constexpr double kInch = 25.4;

// Millimetres `text` takes in the lists' type at `pointSize`, as the printer's font substitution
// gives it.
double TextMm(const QString& text, int pointSize) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(pointSize);
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(text) / metrics.fontDpi() * kInch;
}

// Where a right-aligned column that must hold `widest` ends: at `end`, or further right when the
// text would reach past `start`.
double ColumnEnd(double start, double end, const char* widest, int pointSize) {
  return std::max(end, start + TextMm(QString::fromLatin1(widest), pointSize) + 1.0);
}

constexpr char kWidestDate[] = "00/00/0000";

TQrPage PageOf(TListPaper paper) {
  if (paper == TListPaper::Letter) return {{8.5, 11}, {0.8 * kInch, 0.8 * kInch, 0.8 * kInch, 0.8 * kInch}, 10};
  return {{5.5, 8.5}, {0.3 * kInch, 0, 0.5 * kInch, 0.3 * kInch}, 8};
}

QString Text(const TDataSet& data, const char* field) { return data.FieldByName(QLatin1String(field)).AsString(); }

TQrLabel Right(double end, double top, const QString& text, bool bold = false) {
  TQrLabel label{end, top, text, 0, bold};
  label.alignment = taRightJustify;
  return label;
}

// Layout of a contact block; the two sizes differ only in these positions.
struct TContactColumns {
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

TQrBand ContactBlock(const TContactColumns& c, const TDataSet& contact) {
  const bool b = c.boldCaptions;
  TQrBand band{28.3, {}};
  auto& l = band.labels;
  l.push_back({2.1, 2.1, QString(c.hyphens, u'-')});
  l.push_back({c.nameLeft, 6.3, Text(contact, "FirstName") + u' ' + Text(contact, "LastName")});
  l.push_back(Right(c.phoneEnd, 6.3, c.phoneCaption, b));
  l.push_back({c.numberLeft, 6.3, Text(contact, "PhoneNumber")});
  l.push_back({c.addressLeft, 6.3, Text(contact, "Address1")});
  l.push_back({c.nameLeft, 10.6, Text(contact, "CompanyName")});
  l.push_back(Right(c.faxEnd, 10.6, c.faxCaption, b));
  l.push_back({c.numberLeft, 10.6, Text(contact, "FaxNumber")});
  l.push_back({c.addressLeft, 10.6, Text(contact, "Address2")});
  // Letter size has "Email:" left-aligned; half letter right-aligns it with the other captions.
  l.push_back(b ? Right(c.labelEnd, 14.8, QStringLiteral("Email:"), b)
                : TQrLabel{c.emailLeft, 14.8, QStringLiteral("Email:")});
  l.push_back({c.valueLeft, 14.8, Text(contact, "EMailAddress")});
  l.push_back({c.addressLeft, 14.8, Text(contact, "Address3")});
  l.push_back(Right(c.pgpEnd, 19.1, QStringLiteral("PGP ID:"), b));
  l.push_back({c.valueLeft, 19.1, Text(contact, "PGPIdentity")});
  l.push_back(Right(c.noteEnd, 23.3, QStringLiteral("Note:"), b));
  l.push_back({c.noteLeft, 23.3, Text(contact, "Notes")});
  return band;
}

struct THeader {
  double height, nameLeft, top;
  QString title;
  double titleLeft;
  int titleSize;
  bool titleBold;
  QString pageText;
  double pageLeft;
};

TQrBand HeaderBand(const THeader& h, int page) {
  return {h.height,
          {{h.nameLeft, h.top, QStringLiteral("Ve Ruvevu")},
           {h.titleLeft, h.top, h.title, h.titleSize, h.titleBold},
           {h.pageLeft, h.top, h.pageText + QString::number(page)}}};
}

enum class TProgress { Hidden, Shown };

void Run(TListPaper paper, const THeader& header, const QString& title, TProgress progress,
         const std::function<void(TQuickRep&)>& build) {
  TQuickRep report(PageOf(paper));
  report.PageHeader = [header](int page) { return HeaderBand(header, page); };
  std::optional<kw::report::TQrProgressForm> window;
  if (progress == TProgress::Shown) window.emplace(title).Follow(report);
  kw::report::PrintReport(report, *kw::print::Printer(), title, build);
}

}  // namespace

void PrintContactList(TListPaper paper, TDataSet& contacts, TDataSet& notes) {
  contacts.First();
  if (contacts.Eof()) return;
  const TContactColumns& c = ContactColumns(paper);
  const THeader header{c.headerHeight, 1.1, c.headerTop, QStringLiteral("Contact Book List"), c.titleLeft,
                       c.titleSize, true, c.pageText, c.pageLeft};
  // The note's date whole on the page, its text after it.
  const double noteDateEnd = ColumnEnd(0, c.noteDateEnd, kWidestDate, PageOf(paper).fontSize);
  const double noteTextLeft = c.noteTextLeft + (noteDateEnd - c.noteDateEnd);
  Run(paper, header, QStringLiteral("Contact Book List"), TProgress::Hidden, [&](TQuickRep& report) {
    for (; !contacts.Eof(); contacts.Next()) {
      report.Print(ContactBlock(c, contacts));
      if (!notes.Active()) continue;
      for (notes.First(); !notes.Eof(); notes.Next()) {
        report.Print({c.noteHeight,
                      {Right(noteDateEnd, 0, Text(notes, "NoteDate")), {noteTextLeft, 0, Text(notes, "Notes")}}});
      }
    }
  });
}

void PrintCalendarList(TListPaper paper, TDataSet& tasks, TDataSet& appts) {
  const bool letter = paper == TListPaper::Letter;
  const QString title = QStringLiteral("Calendar Tasks & Appointments");
  const THeader header = letter ? THeader{8.7, 0, 2.1, title, 56.1, 0, false, QStringLiteral("Page"), 146.1}
                                : THeader{5.3, 0, 0, title, 39.7, 10, true, QStringLiteral("Page"), 104.8};
  const double line = letter ? 4.8 : 4.2;
  // Each column wide enough for the widest date and time in the list's type.
  const int size = PageOf(paper).fontSize;
  const double dateEnd = ColumnEnd(0, letter ? 15.6 : 15.7, kWidestDate, size);
  const double timeEnd = ColumnEnd(dateEnd + 1.5, (letter ? 31.8 : 30.7) + dateEnd - (letter ? 15.6 : 15.7),
                                   "00:00 PM", size);
  const double apptLeft = std::max(34.9, timeEnd + 3.1);
  const auto heading = [](const QString& text) { return TQrBand{7.9, {{0, 2.1, text}}}; };
  Run(paper, header, title, TProgress::Shown, [&](TQuickRep& report) {
    if (tasks.Active()) {
      tasks.First();
      if (!tasks.Eof()) report.Print(heading(QStringLiteral("Tasks")));
      for (; !tasks.Eof(); tasks.Next()) report.Print({line, {{7.4, 0, Text(tasks, "Task")}}});
    }
    appts.First();
    if (!appts.Eof()) report.Print(heading(QStringLiteral("Appointments")));
    for (; !appts.Eof(); appts.Next()) {
      const QTime time = appts.FieldByName(QStringLiteral("CalTime")).AsTime();
      report.Print({line,
                    {Right(dateEnd, 0, Text(appts, "CalDate")), Right(timeEnd, 0, time.toString(QStringLiteral("hh:mm AP"))),
                     {apptLeft, 0, Text(appts, "Appt")}}});
    }
  });
}
