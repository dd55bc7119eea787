/*
 * Builds the main window by putting two backdrops in the same cell of a grid without margins, so
 * both follow each resize.
 */
#include "installer/ui/KwInstForm.h"

#include "installer/ui/cmp_TBackDrop.h"

#include <QGridLayout>

namespace kw::installer {

TKwInstForm::TKwInstForm() {
  setObjectName(QStringLiteral("KwInstForm"));
  setWindowTitle(QStringLiteral("Install Ve Ruvevu"));
  resize(435, 300);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window is the parent of both backdrops and deletes them, so the class needs no destructor.
  backDrop_ = new TBackdrop(this);
  backDrop_->setObjectName(QStringLiteral("BackDrop"));
  backDrop_->SetTag(-1);
  layout->addWidget(backDrop_, 0, 0);
  // Both fill the client area; the later one lies on top.
  backDrop1_ = new TBackdrop(this);
  backDrop1_->setObjectName(QStringLiteral("BackDrop1"));
  backDrop1_->SetStartColor(QColor(0, 255, 255));
  layout->addWidget(backDrop1_, 0, 0);
  backDrop1_->raise();
  setTabOrder(backDrop_, backDrop1_);
}

}  // namespace kw::installer
