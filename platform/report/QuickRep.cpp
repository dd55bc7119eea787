/*
 * Prints banded reports, one alone or several in a single job. A job object travels through the
 * steps: Run hands it to Start, which sets the paper and opens a sheet, then the OnPrintBands
 * callback sends bands through PrintBand, and the job comes back for EndDoc. Positions are kept in
 * millimetres from the top margin until Draw turns them into canvas pixels.
 */
#include "platform/report/QuickRep.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPagedPaintDevice>
#include <optional>

#include "platform/print/Printer.h"
#include "platform/report/QrCtrls.h"

namespace kw::report {

struct TQuickRep::TJob {
  TJob(kw::print::TPrinter& printer, QString title)
      : printer(printer), saved(printer.Handle().pageLayout()), title(std::move(title)) {}
  ~TJob() {
    // The run ends while the printer still has the report's paper; only then does the earlier
    // layout come back.
    run.reset();
    printer.Handle().setPageLayout(saved);
  }
  kw::print::TPrinter& printer;
  QPageLayout saved;
  QString title;
  std::optional<kw::print::TPrintJob> run;
  int sheets = 0;
  QPointF origin;  // the sheet's top margin corner, in canvas pixels
  double dotsPerMm = 0;
};

TQuickRep::TQuickRep(TQrPage page, QObject* owner) : QObject(owner), layout_(std::move(page)) {}
TQuickRep::~TQuickRep() = default;

void TQuickRep::Print(kw::print::TPrinter& printer) {
  std::unique_ptr<TJob> job = Run(std::make_unique<TJob>(printer, title_));
  job->printer.EndDoc();
}

std::unique_ptr<TQuickRep::TJob> TQuickRep::Run(std::unique_ptr<TJob> job) {
  // A report stopped on the way drops its job, which aborts it.
  struct TDrop {
    std::unique_ptr<TJob>& job;
    ~TDrop() { job.reset(); }
  } drop{job_};
  Start(std::move(job));
  if (OnPrintBands) OnPrintBands(*this);
  FinishPage();
  // The return value takes the job before the guard runs, so on success the guard resets an empty
  // pointer; when a callback throws, it still finds the job and destroys it.
  return std::move(job_);
}

void TQuickRep::Start(std::unique_ptr<TJob> job) {
  QPagedPaintDevice& device = job->printer.Handle();
  // The printer keeps its own unprintable edge; the report's margins are measured from the sheet.
  const QPageSize paper(layout_.paperInches, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  QPageLayout wanted = device.pageLayout();
  wanted.setPageSize(paper);
  wanted.setOrientation(QPageLayout::Portrait);
  // Set before the run starts or, in a job already running, before StartPage asks for a new sheet,
  // so that sheet gets this report's paper.
  device.setPageLayout(wanted);
  job->dotsPerMm = device.logicalDpiX() / 25.4;
  const QPointF printable = device.pageLayout().paintRectPixels(device.logicalDpiX()).topLeft();
  // Canvas pixels count from the printable corner, so its offset comes off: at 600 dpi a 10 mm
  // margin is 236.2 pixels, and with a 100 pixel edge the origin lies at 136.2.
  job->origin = QPointF(layout_.marginsMm.left() * job->dotsPerMm, layout_.marginsMm.top() * job->dotsPerMm) - printable;
  if (!job->run) job->run.emplace(job->printer, job->title);
  job_ = std::move(job);
  // Page numbers restart with each report while the job's sheet count runs on, so a second report
  // still asks for a new sheet before its page 1.
  page_ = 0;
  StartPage();
}

const TQRBand* TQuickRep::Repeated(TQrBandType type) const {
  for (const TQRBand* band : findChildren<TQRBand*>(Qt::FindDirectChildrenOnly))
    if (band->BandType() == type) return band;
  return nullptr;
}

// Measured from the top margin, so both margins come off: 279.4 mm of paper with 10 mm margins
// leaves 259.4, and a 15 mm footer makes it 244.4.
double TQuickRep::BodyBottom() const {
  const double body = layout_.paperInches.height() * 25.4 - layout_.marginsMm.top() - layout_.marginsMm.bottom();
  const TQRBand* footer = Repeated(rbPageFooter);
  return footer ? body - footer->Height() : body;
}

// Adds up in StartPage's order, so on a page with headers alone y_ equals this sum and PrintBand
// can compare the two.
double TQuickRep::HeadersHeight() const {
  double height = 0;
  for (TQrBandType type : {rbPageHeader, rbColumnHeader})
    if (const TQRBand* band = Repeated(type)) height += band->Height();
  return height;
}

void TQuickRep::StartPage() {
  if (job_->sheets++ > 0) job_->printer.NewPage();
  ++page_;
  if (OnNewPage) OnNewPage(page_);
  y_ = 0;
  for (TQrBandType type : {rbPageHeader, rbColumnHeader}) {
    const TQRBand* band = Repeated(type);
    if (!band) continue;
    Draw(band->Render(page_), y_);
    y_ += band->Height();
  }
}

void TQuickRep::FinishPage() {
  if (const TQRBand* footer = Repeated(rbPageFooter)) Draw(footer->Render(page_), BodyBottom());
}

// A band taller than the body still prints where nothing lies below the headers yet; moving it on
// would only leave a page of headers behind.
void TQuickRep::PrintBand(const TQRBand& band) {
  // Its page is the one it lands on.
  const bool fits = y_ + band.Height() <= BodyBottom() || y_ <= HeadersHeight();
  if (!fits) {
    FinishPage();
    StartPage();
  }
  Print(band.Render(page_));
}

void TQuickRep::Print(const TQrPrintedBand& band) {
  Draw(band, y_);
  y_ += band.height;
}

void TQuickRep::Draw(const TQrPrintedBand& band, double top) {
  QPainter& canvas = *job_->printer.Canvas();
  const double mm = job_->dotsPerMm;
  const double right = (layout_.paperInches.width() * 25.4 - layout_.marginsMm.left() - layout_.marginsMm.right());
  for (const TQrPrintedText& text : band.texts) {
    QFont font(layout_.fontFamily);
    font.setPointSize(text.fontSize > 0 ? text.fontSize : layout_.fontSize);
    font.setBold(text.bold);
    font.setUnderline(text.underline);
    canvas.setFont(font);
    const QFontMetricsF metrics(font, canvas.device());
    double y = job_->origin.y() + (top + text.top) * mm;
    for (const QString& line : text.text.split(u'\n')) {
      if (text.alignment == taRightJustify) {
        // Drawn whole, ending where it is placed: a box would cut its first characters off.
        const double end = job_->origin.x() + text.left * mm;
        // A point places the baseline, hence the ascent; the box below is aligned by its top
        // instead.
        canvas.drawText(QPointF(end - metrics.horizontalAdvance(line), y + metrics.ascent()), line);
      } else {
        // Text past the margin is cut, as the band's edge cuts it.
        const double start = job_->origin.x() + text.left * mm;
        const QRectF box(start, y, std::max(0.0, job_->origin.x() + right * mm - start), metrics.height());
        canvas.drawText(box, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, line);
      }
      y += metrics.lineSpacing();
    }
  }
}

TQRCompositeReport::TQRCompositeReport(QObject* owner) : QObject(owner) {}

void TQRCompositeReport::Print(kw::print::TPrinter& printer) {
  if (Reports.empty()) return;
  auto job = std::make_unique<TQuickRep::TJob>(printer, title_);
  // Each report gives the job back for the next, so the paper saved before the first one returns
  // only after the last.
  for (TQuickRep* report : Reports) job = report->Run(std::move(job));
  job->printer.EndDoc();
}

}  // namespace kw::report
