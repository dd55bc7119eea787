#pragma once
// The print preview's engine: lays a rich edit's text out into pages, each recorded as a picture
// against the printer (the sheet's corner is the picture's origin), with a header, a footer and
// a page number drawn on every page; hands the pages to the preview window and prints a range.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/print/DeviceCaps.h"
#include "platform/print/Metafile.h"
#include "platform/print/Printer.h"
#include "platform/richedit/RichEdit.h"

class QPainter;

namespace kw::words {

class TkwRichEdit;
class TPreviewForm;

using kw::print::TPrinterOrientation;
using kw::richedit::TAlignment;

enum TDrawStyle { dsStandard, dsOwnerDrawFixed, dsOwnerDrawVariable };
enum TPrintPageNumber { pnBottom, pnTop, pnNone };
enum TUnits { unInches, unCentimeters };
enum TZoomOption { zoFitToPage, zoFitToWidth, zoTwoPages, zoCustom };

// Lengths (margins) are in the printer's Units.
struct TTextOptions {
  TTextOptions();

  TDrawStyle DrawStyle = dsStandard;
  double MarginLeft = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  QFont BodyFont;
  QFont HeaderFont;
  QFont FooterFont;
  QFont PageNumFont;
  // The text colours that go with the header, footer and page-number fonts.
  QColor HeaderColor = Qt::black;
  QColor FooterColor = Qt::black;
  QColor PageNumColor = Qt::black;
  QString Header;
  QString Footer;
  double HeaderMargin = 0.5;  // sheet's top edge to the top of the header line
  double FooterMargin = 0.75;  // sheet's bottom edge up to the top of the footer line
  TAlignment HeaderAlign = kw::richedit::taCenter;
  TAlignment FooterAlign = kw::richedit::taCenter;
  TPrintPageNumber PrintPageNumber = pnBottom;
  TAlignment PageNumAlign = kw::richedit::taRightJustify;
  QString PageNumText = QStringLiteral("Page %d");
};

// What the status event reports.
enum TStatusType { stPaginating = 0, stPrinting = 1, stPaginationDone = 2, stPrintDone = 3 };

class TPreviewPrinter : public QObject {
  Q_OBJECT

 public:
  explicit TPreviewPrinter(QObject* owner = nullptr);
  ~TPreviewPrinter() override;

  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation orientation) { FOrientation = orientation; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title) { FTitle = title; }
  TTextOptions& TextOptions() { return FTextOptions; }
  const TTextOptions& TextOptions() const { return FTextOptions; }
  TUnits Units() const { return FUnits; }
  void SetUnits(TUnits units);
  bool ShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool show) { FShowGrid = show; }
  TZoomOption ZoomOption() const { return FZoomOption; }
  void SetZoomOption(TZoomOption option) { FZoomOption = option; }
  int ZoomVal() const { return FZoomVal; }
  void SetZoomVal(int value) { FZoomVal = value; }
  std::function<void(const QString& message, int pageNum, TStatusType type)> OnStatus;

  // Applies the page-setup defaults stored for the user (after the settings above were made).
  void Loaded();

  // Replaces every page by the layout of the editor's text. An exception leaves the pages made
  // so far.
  void PaginateRichEdit(TkwRichEdit& editor);
  // The same; from a few pages on a window over `owner` counts them and its Cancel stops the
  // layout (false: the pages are not whole). Meanwhile the other windows take no input.
  bool PaginateWithProgress(TkwRichEdit& editor, QWidget* owner);
  // The editor last paginated, while it lives.
  TkwRichEdit* Editor() const;
  void StartPagination();
  void NewPage();
  QPainter& PageCanvas();
  void EndPagination();

  int PageCount() const { return int(FPages.size()); }
  const kw::print::TMetafile& Page(int index) const { return *FPages.at(index); }
  // The sheet the pages were made for, in device pixels.
  const kw::print::TDeviceCaps& Device() const;

  int UnitsToDeviceX(double value) const;
  int UnitsToDeviceY(double value) const;
  double DeviceToUnits(int pixels, Qt::Orientation axis) const;

  // The print dialog, then one job per copy of the chosen pages. False when cancelled.
  bool PrintWithDialog();
  // Prints pages first to last (from 0) as one job named Title. Throws kw::print::EPrinter.
  bool PrintPages(int first, int last);

  std::unique_ptr<TPreviewForm> CreatePreviewForm();
  void ShowPreview();

 private:
  void ReadDeviceInfo(const kw::print::TDeviceCaps& caps);
  void DrawAlignedText(int y, TAlignment alignment, const QFont& font, const QColor& color, const QString& text);
  void DrawHeaderFooter(int pageNumber);
  // Lays the text from `start` onto the page canvas; returns the next position.
  int FormatPage(TkwRichEdit& editor, const kw::richedit::TRect& body, int start);
  void Status(const QString& message, int pageNum, TStatusType type);

  TPrinterOrientation FOrientation = kw::print::poPortrait;
  QString FTitle;
  TTextOptions FTextOptions;
  TUnits FUnits = unInches;
  bool FShowGrid = false;
  TZoomOption FZoomOption = zoFitToPage;
  int FZoomVal = 100;

  QPointer<TkwRichEdit> FEditor;
  std::vector<std::unique_ptr<kw::print::TMetafile>> FPages;
  std::unique_ptr<QPainter> FPageCanvas;
  bool FPageDrawn = false;
  bool FPaginating = false;
  double FUnitFactor = 1.0;
  // Asking the printer is slow (it loads the print system): done when first needed.
  mutable std::optional<kw::print::TDeviceCaps> FDevice;
};

}  // namespace kw::words
