#pragma once
// The installer's main window, the form the suite's installation script lies on: two backdrops over
// its whole client area as its background, the aqua BackDrop1 above the main BackDrop.

#include <QWidget>

namespace kw::installer {

class TBackdrop;

class TKwInstForm : public QWidget {
 public:
  TKwInstForm();

  TBackdrop* BackDrop() const { return backDrop_; }
  TBackdrop* BackDrop1() const { return backDrop1_; }

 private:
  TBackdrop* backDrop_;
  TBackdrop* backDrop1_;
};

}  // namespace kw::installer
