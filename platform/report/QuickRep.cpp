#include "platform/report/QuickRep.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPagedPaintDevice>
#include <optional>

#include "platform/print/Printer.h"

namespace kw::report {

struct TQuickRep::TJob {
  TJob(kw::print::TPrinter& printer, const QPageLayout& saved) : printer(printer), saved(saved) {}
  ~TJob() {
    run.reset();
    printer.Handle().setPageLayout(saved);
  }
  kw::print::TPrinter& printer;
  QPageLayout saved;
  std::optional<kw::print::TPrintJob> run;
  QPointF origin;  // the sheet's top margin corner, in canvas pixels
  double dotsPerMm = 0;
};

TQuickRep::TQuickRep(TQrPage page) : layout_(std::move(page)) {}
TQuickRep::~TQuickRep() = default;

void TQuickRep::Begin(kw::print::TPrinter& printer, const QString& title) {
  QPagedPaintDevice& device = printer.Handle();
  auto job = std::make_unique<TJob>(printer, device.pageLayout());
  // The printer keeps its own unprintable edge; the report's margins are measured from the sheet.
  const QPageSize paper(layout_.paperInches, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  QPageLayout wanted = device.pageLayout();
  wanted.setPageSize(paper);
  wanted.setOrientation(QPageLayout::Portrait);
  device.setPageLayout(wanted);
  job->dotsPerMm = device.logicalDpiX() / 25.4;
  const QPointF printable = device.pageLayout().paintRectPixels(device.logicalDpiX()).topLeft();
  job->origin = QPointF(layout_.marginsMm.left() * job->dotsPerMm, layout_.marginsMm.top() * job->dotsPerMm) - printable;
  job->run.emplace(printer, title);
  job_ = std::move(job);
  page_ = 0;
  StartPage();
}

double TQuickRep::BodyBottom() const {
  const double body = layout_.paperInches.height() * 25.4 - layout_.marginsMm.top() - layout_.marginsMm.bottom();
  return PageFooter ? body - PageFooter(page_).height : body;
}

double TQuickRep::HeadersHeight() const {
  double height = 0;
  for (const TQrPageBand* repeat : {&PageHeader, &ColumnHeader})
    if (*repeat) height += (*repeat)(page_).height;
  return height;
}

void TQuickRep::StartPage() {
  if (page_ > 0) job_->printer.NewPage();
  ++page_;
  if (OnNewPage) OnNewPage(page_);
  y_ = 0;
  for (const TQrPageBand* repeat : {&PageHeader, &ColumnHeader}) {
    if (!*repeat) continue;
    const TQrBand band = (*repeat)(page_);
    Draw(band, y_);
    y_ += band.height;
  }
}

void TQuickRep::FinishPage() {
  if (!PageFooter) return;
  const TQrBand band = PageFooter(page_);
  Draw(band, BodyBottom());
}

void TQuickRep::Print(const TQrBand& band) {
  // A band that fits on no page goes on the page it starts, not on a new page for ever.
  if (y_ + band.height > BodyBottom() && y_ > HeadersHeight()) {
    FinishPage();
    StartPage();
  }
  Draw(band, y_);
  y_ += band.height;
}

void TQuickRep::End() {
  FinishPage();
  job_->printer.EndDoc();
  job_.reset();
}

void TQuickRep::Draw(const TQrBand& band, double top) {
  QPainter& canvas = *job_->printer.Canvas();
  const double mm = job_->dotsPerMm;
  const double right = (layout_.paperInches.width() * 25.4 - layout_.marginsMm.left() - layout_.marginsMm.right());
  for (const TQrLabel& label : band.labels) {
    QFont font(layout_.fontFamily);
    font.setPointSize(label.fontSize > 0 ? label.fontSize : layout_.fontSize);
    font.setBold(label.bold);
    font.setUnderline(label.underline);
    canvas.setFont(font);
    const QFontMetricsF metrics(font, canvas.device());
    const double y = job_->origin.y() + (top + label.top) * mm;
    if (label.alignment == taRightJustify) {
      // Drawn whole, ending where it is placed: a box would cut its first characters off.
      const double end = job_->origin.x() + label.left * mm;
      canvas.drawText(QPointF(end - metrics.horizontalAdvance(label.text), y + metrics.ascent()), label.text);
      continue;
    }
    // Text past the margin is cut, as the band's edge cuts it.
    const double start = job_->origin.x() + label.left * mm;
    const QRectF box(start, y, std::max(0.0, job_->origin.x() + right * mm - start), metrics.height());
    canvas.drawText(box, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, label.text);
  }
}

void PrintReport(TQuickRep& report, kw::print::TPrinter& printer, const QString& title,
                 const std::function<void(TQuickRep&)>& build) {
  report.Begin(printer, title);
  build(report);
  report.End();
}

}  // namespace kw::report
