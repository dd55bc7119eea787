/*
 * Shows the column headers of a private item model as a row of sections: texts and alignments live
 * in the model's header data, widths in the view. AddSection extends the model and clickable_
 * together, so one section number indexes both.
 */
#include "controls/HeaderControl.h"

THeaderControl::THeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setModel(&model_);
  setSectionsClickable(true);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Fixed);
  setDefaultAlignment(Qt::AlignCenter);
  setStretchLastSection(false);
  setFixedHeight(fontMetrics().height() + 8);
  connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
    // The view reports clicks on every section; clickable_ decides which of them reach
    // OnSectionClick.
    if (section >= 0 && section < clickable_.size() && clickable_[section] && OnSectionClick) OnSectionClick(section);
  });
}

int THeaderControl::AddSection(const QString& text, int width, bool clickable) {
  const int section = model_.columnCount();
  model_.setColumnCount(section + 1);
  model_.setHeaderData(section, Qt::Horizontal, text);
  resizeSection(section, width);
  FitText(section);
  clickable_.append(clickable);
  return section;
}

QString THeaderControl::SectionText(int section) const {
  return model_.headerData(section, Qt::Horizontal).toString();
}

void THeaderControl::SetSectionText(int section, const QString& text) {
  model_.setHeaderData(section, Qt::Horizontal, text);
  FitText(section);
}

void THeaderControl::SetSectionAlignment(int section, Qt::Alignment alignment) {
  model_.setHeaderData(section, Qt::Horizontal, QVariant::fromValue(alignment), Qt::TextAlignmentRole);
}

void THeaderControl::FitText(int section) {
  // The widths are those of the old system font; a wider font widens a section to its text.
  const int needed = fontMetrics().horizontalAdvance(SectionText(section)) + 12;
  // A section is widened here but not narrowed: a text 100 pixels wide needs 112, so a width of 80
  // becomes 112 and 150 stays.
  if (sectionSize(section) < needed) resizeSection(section, needed);
}
