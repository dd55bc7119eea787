#pragma once
// TWordForm: the word count window, live while the count runs; closing it stops the count.

#include <QDialog>

class QLabel;
class QPushButton;

namespace kw::spell {

class TWordForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWordForm(QWidget* owner = nullptr);

  void SetCounts(int words, int unique);

  QLabel* lblWords;
  QLabel* lblUniqueWords;
  QPushButton* btnOk;
};

}  // namespace kw::spell
