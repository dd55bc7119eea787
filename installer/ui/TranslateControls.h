#pragma once
// A label and a bitmap button that carry a translation id (GLID): greater than 0, the caption
// becomes the text of that id; 0, they are translated by their wording; less than 0, never.

#include <QLabel>
#include <QPushButton>

namespace kw::installer {

class TTranslateLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(int GLID READ GLID WRITE SetGLID)
 public:
  explicit TTranslateLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  TTranslateLabel(int glid, const QString& caption, QWidget* parent = nullptr)
      : QLabel(caption, parent), glid_(glid) {}
  int GLID() const { return glid_; }
  void SetGLID(int glid) { glid_ = glid; }

 private:
  int glid_ = 0;
};

class TTranslateBitBtn : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(int GLID READ GLID WRITE SetGLID)
 public:
  explicit TTranslateBitBtn(QWidget* parent = nullptr) : QPushButton(parent) {}
  TTranslateBitBtn(int glid, const QString& caption, QWidget* parent = nullptr)
      : QPushButton(caption, parent), glid_(glid) {}
  int GLID() const { return glid_; }
  void SetGLID(int glid) { glid_ = glid; }

 private:
  int glid_ = 0;
};

}  // namespace kw::installer
