#pragma once
// Banded reports: a page header, an optional column header and page footer on every page, and detail
// bands in the order the report adds them. Positions and heights are millimetres from the band's
// top left; a band that does not fit on the page starts the next one.

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace kw::print {
class TPrinter;
}

namespace kw::report {

enum TQrAlignment { taLeftJustify, taRightJustify };

struct TQrLabel {
  double left = 0;  // with taRightJustify: where the text ends
  double top = 0;
  QString text;
  int fontSize = 0;  // 0: the report's base size
  bool bold = false;
  bool underline = false;
  TQrAlignment alignment = taLeftJustify;
};

struct TQrBand {
  double height = 0;
  std::vector<TQrLabel> labels;
};

struct TQrPage {
  QSizeF paperInches{8.5, 11};
  QMarginsF marginsMm;  // from the sheet's edges
  int fontSize = 10;
  QString fontFamily = QStringLiteral("Arial");
};

// Bands that repeat on every page; the page number (from 1) is theirs to show.
using TQrPageBand = std::function<TQrBand(int page)>;

class TQuickRep {
 public:
  explicit TQuickRep(TQrPage page);
  ~TQuickRep();
  TQuickRep(const TQuickRep&) = delete;
  TQuickRep& operator=(const TQuickRep&) = delete;

  TQrPageBand PageHeader, ColumnHeader, PageFooter;
  // Called as each page starts, with its number; what it throws stops the report.
  std::function<void(int page)> OnNewPage;

  // Starts a job named `title` on `printer` in the report's paper size; the first page and its
  // header are started at once. Throws kw::print::EPrinter when the job cannot start.
  void Begin(kw::print::TPrinter& printer, const QString& title);
  // Prints a detail band, on a new page when it does not fit below the last one.
  void Print(const TQrBand& band);
  // Finishes the last page and the job; the printer gets its own paper back.
  void End();
  int PageNumber() const { return page_; }

 private:
  struct TJob;
  void StartPage();
  void FinishPage();
  void Draw(const TQrBand& band, double top);
  double BodyBottom() const;
  double HeadersHeight() const;

  TQrPage layout_;
  std::unique_ptr<TJob> job_;
  int page_ = 0;
  double y_ = 0;  // millimetres from the top margin
};

// Prints through `build` and ends the job; a job that fails on the way is aborted and its error
// passes on.
void PrintReport(TQuickRep& report, kw::print::TPrinter& printer, const QString& title,
                 const std::function<void(TQuickRep&)>& build);

}  // namespace kw::report
