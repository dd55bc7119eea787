#pragma once
// A label and a bitmap button that carry a translation id (GLID): greater than 0, the caption
// becomes the text of that id; 0, they are translated by their wording; less than 0, never. The id
// is kept as the object's "GLID" property, where the translator's walk looks for it.

#include "installer/cmp_TTranslator.h"

#include <QLabel>
#include <QPushButton>

namespace kw::installer {

template <typename Control>
class TTranslateControl : public Control {
 public:
  explicit TTranslateControl(QWidget* parent = nullptr) : Control(parent) { SetGLID(0); }
  TTranslateControl(int glid, const QString& caption, QWidget* parent = nullptr) : Control(caption, parent) {
    SetGLID(glid);
  }
  int GLID() const { return this->property(kGLIDProperty).toInt(); }
  void SetGLID(int glid) { this->setProperty(kGLIDProperty, glid); }
};

using TTranslateLabel = TTranslateControl<QLabel>;
using TTranslateBitBtn = TTranslateControl<QPushButton>;

}  // namespace kw::installer
