#pragma once
// The year calendar window: one year calendar and a year chooser.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
class TGvYearCal;

class TYearCalForm : public QDialog {
  Q_OBJECT
 public:
  explicit TYearCalForm(QWidget* owner = nullptr);

  void CmBxYearsChange();

  TGvYearCal* YearCal;
  QComboBox* CmBxYears;
  QPushButton* BtnOK;
};

// Opens the window modally over `owner` with `years` to choose from, on this year when it is one
// of them, else on the first.
void ShowYearCalForm(QWidget* owner, const QStringList& years);
