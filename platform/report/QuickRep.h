#pragma once
// Banded reports as components: a report owns its bands (QrCtrls.h), a band owns the texts it
// prints, each a named object that a window's language list can reach. The page header, column
// header and page footer bands repeat on every page; the report's other bands print in the order its
// OnPrintBands walks its data. Positions and heights are millimetres from the band's top left; a band
// that does not fit on the page starts the next one.

#include <QMarginsF>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kw::print {
class TPrinter;
}

namespace kw::report {

enum TQrAlignment { taLeftJustify, taRightJustify };

// A text as a band prints it; lines of a text are apart by '\n'.
struct TQrPrintedText {
  double left = 0;  // with taRightJustify: where the text ends
  double top = 0;
  QString text;
  int fontSize = 0;  // 0: the report's base size
  bool bold = false;
  bool underline = false;
  TQrAlignment alignment = taLeftJustify;
};

struct TQrPrintedBand {
  double height = 0;
  std::vector<TQrPrintedText> texts;
};

struct TQrPage {
  QSizeF paperInches{8.5, 11};
  QMarginsF marginsMm;  // from the sheet's edges
  int fontSize = 10;
  QString fontFamily = QStringLiteral("Arial");
};

enum TQrBandType { rbPageHeader, rbColumnHeader, rbDetail, rbSubDetail, rbGroupHeader, rbPageFooter };

class TQRBand;

class TQuickRep : public QObject {
  Q_OBJECT
 public:
  explicit TQuickRep(TQrPage page, QObject* owner = nullptr);
  ~TQuickRep() override;

  const TQrPage& Page() const { return layout_; }
  // The print job's name.
  QString Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  QStringList Description() const { return description_; }
  void SetDescription(const QStringList& lines) { description_ = lines; }

  // Walks the report's data and prints its bands with PrintBand; what it throws stops the report.
  std::function<void(TQuickRep& report)> OnPrintBands;
  // Called as each page starts, with its number; what it throws stops the report.
  std::function<void(int page)> OnNewPage;

  // Prints the report as a job named Title on `printer` in the report's paper size; the printer gets
  // its own paper back. Throws kw::print::EPrinter when the job cannot start; a job that fails on the
  // way is aborted and its error passes on.
  void Print(kw::print::TPrinter& printer);
  // Prints `band` as it stands at the current records, on a new page when it does not fit below the
  // last one. Only while the report prints.
  void PrintBand(const TQRBand& band);
  int PageNumber() const { return page_; }

 private:
  friend class TQRCompositeReport;
  struct TJob;
  // Goes on with `job` on a new sheet of this report's paper, starting it when it has not started.
  void Start(std::unique_ptr<TJob> job);
  // Prints the report's bands on the job started; ends the last page and hands the job back.
  std::unique_ptr<TJob> Run(std::unique_ptr<TJob> job);
  void StartPage();
  void FinishPage();
  void Print(const TQrPrintedBand& band);
  void Draw(const TQrPrintedBand& band, double top);
  const TQRBand* Repeated(TQrBandType type) const;
  double BodyBottom() const;
  double HeadersHeight() const;

  TQrPage layout_;
  QString title_;
  QStringList description_;
  std::unique_ptr<TJob> job_;
  int page_ = 0;
  double y_ = 0;  // millimetres from the top margin
};

// Reports printed one after another in one job, each from a new sheet of its own paper.
class TQRCompositeReport : public QObject {
  Q_OBJECT
 public:
  explicit TQRCompositeReport(QObject* owner = nullptr);

  // The print job's name.
  QString Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  // In print order; the reports belong to their owners.
  std::vector<TQuickRep*> Reports;

  // As TQuickRep::Print, for all the reports in one job named Title; nothing when there is none.
  void Print(kw::print::TPrinter& printer);

 private:
  QString title_;
};

}  // namespace kw::report
