/*
 * Shows either a row of sunken panels or one text label across the whole bar. Adding a panel,
 * switching the mode and resizing all end in Arrange, which recomputes the geometry from the
 * stored widths.
 */
#include "controls/kwStatus.h"

TkwStatusBar::TkwStatusBar(QWidget* parent) : QWidget(parent), simpleText_(new QLabel(this)) {
  simpleText_->hide();
  simpleText_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

QLabel* TkwStatusBar::AddPanel(int width) {
  auto* panel = new QLabel(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setVisible(!simplePanel_);
  panel->lower();  // placed controls stay on top of the panels
  panels_.push_back(panel);
  widths_.push_back(width);
  Arrange();
  return panel;
}

void TkwStatusBar::SetSimplePanel(bool simple) {
  simplePanel_ = simple;
  simpleText_->setVisible(simple);
  for (QLabel* panel : panels_) panel->setVisible(!simple);
  Arrange();
}

QSize TkwStatusBar::sizeHint() const { return {400, fontMetrics().height() + 6}; }

void TkwStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void TkwStatusBar::Arrange() {
  simpleText_->setGeometry(0, 0, width(), height());
  int left = 0;
  for (size_t n = 0; n < panels_.size(); ++n) {
    const bool last = n + 1 == panels_.size();
    // With widths 100 and 50, a 400-pixel bar gives the last panel max(50, 300) = 300, while a
    // 120-pixel bar leaves it at 50, cut off by the edge.
    const int w = last ? std::max(widths_[n], width() - left) : widths_[n];
    panels_[n]->setGeometry(left, 0, w, height());
    left += widths_[n];
  }
}
