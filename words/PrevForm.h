#pragma once
// The print preview window: one page or two side by side at a chosen zoom, with an optional inch
// grid, page navigation, a zoom tool and a hand tool, and printing.

#include <QPoint>

#include "platform/ui/GradientForm.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

namespace kw::words {

class TPreviewPrinter;

class TPreviewForm : public kw::ui::TGradientForm {
  Q_OBJECT

 public:
  explicit TPreviewForm(QWidget* owner);

  // The printer whose pages are shown; takes its grid and zoom settings and lays the window out.
  void SetPrinter(TPreviewPrinter* printer);
  int CurrentPage() const { return FCurrentPage; }
  double ZoomFactor() const { return FZoomFactor; }

  // Zoom factors stay within these, whatever the window's size or the zoom tool's clicks.
  static constexpr double kMinZoom = 0.1;
  static constexpr double kMaxZoom = 4.0;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScrollBox1Resize();
  void PBPaint(QWidget& box, int pageIndex);
  void PB1MouseDown(Qt::MouseButtons buttons, const QPoint& at);
  void PB1MouseMove(const QPoint& at);
  void ZoomBoxChange();
  void FitPageButClick();
  void FitWidthButClick();
  void OnePageButMouseUp();
  void TwoPageButClick();
  void GridButClick();
  void ZoomCursorButClick();
  void HandCursorButClick();
  void BtnLastPageClick();
  void PrevPageButClick();
  void NextPageButClick();
  void LastPageSpeedClick();
  void PageNumSpeedClick();
  void BtnPrintClick();
  // The page setup dialog; on OK the document is laid out again with the new settings.
  void PageSetupButClick();
  void GoToPage(int page);
  void UpdateButtons();
  int PageCount() const;

  TPreviewPrinter* FPrinter = nullptr;
  int FCurrentPage = 0;
  double FZoomFactor = 1.0;
  bool FDragging = false;
  QPoint FDragStart;

  QLabel* CurPageLabel;
  QToolButton *BtnLastPage, *BtnPriorPage, *NextPageSpeed, *LastPageSpeed, *PageNumSpeed;
  QComboBox* ZoomBox;
  QLabel* ZoomLabel;
  QToolButton *FitPageBut, *FitWidthBut, *ZoomCursorBut, *HandCursorBut, *GridBut, *OnePageBut, *TwoPageBut;
  QToolButton *PageSetupBut, *BtnPrint, *BtnExit;
  QScrollArea* ScrollBox1;
  QWidget *ContainPanel, *PagePanel, *PagePanel2, *PB1, *PB2;
};

}  // namespace kw::words
