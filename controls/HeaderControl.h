#pragma once
// A row of fixed-width sections with centred texts, used as a status line: each section can be
// clicked unless made unclickable.

#include <QHeaderView>
#include <QStandardItemModel>
#include <functional>

class THeaderControl : public QHeaderView {
  Q_OBJECT
 public:
  explicit THeaderControl(QWidget* parent = nullptr);

  int AddSection(const QString& text, int width, bool clickable = true);
  int SectionCount() const { return model_.columnCount(); }
  QString SectionText(int section) const;
  void SetSectionText(int section, const QString& text);
  void SetSectionAlignment(int section, Qt::Alignment alignment);

  std::function<void(int section)> OnSectionClick;

 private:
  void FitText(int section);
  QStandardItemModel model_;
  QList<bool> clickable_;
};
