#include "installer/ui/ElidedLabel.h"

#include <QFontMetrics>

namespace kw::installer {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The width comes from the window, never from the text.
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void TElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  ShowFitting();
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowFitting();
}

// Qt's eliding cuts at letter boundaries, so a combining mark or a surrogate pair stays whole.
void TElidedLabel::ShowFitting() {
  setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
}

}  // namespace kw::installer
