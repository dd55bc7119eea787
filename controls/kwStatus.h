#pragma once
// A status bar of fixed-width panels that other controls can be placed on (the mail progress bar
// sits over a panel): children keep the geometry they are given.

#include <QLabel>
#include <QWidget>
#include <vector>

class TkwStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit TkwStatusBar(QWidget* parent = nullptr);

  // Adds a panel of `width` pixels; the last panel takes the rest of the bar.
  QLabel* AddPanel(int width);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  QLabel* Panels(int index) const { return panels_.at(index); }
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool simple);
  QString SimpleText() const { return simpleText_->text(); }
  void SetSimpleText(const QString& text) { simpleText_->setText(text); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  std::vector<QLabel*> panels_;
  std::vector<int> widths_;
  QLabel* simpleText_;
  bool simplePanel_ = false;
};
