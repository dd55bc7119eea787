#pragma once
// A one-line label for a text of any length (a path, a product name): what does not fit is left
// out in the middle, between whole letters, so the window never has to grow past the screen.

#include <QLabel>
#include <QString>

namespace kw::installer {

class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFitting();
  QString full_;
};

}  // namespace kw::installer
