#pragma once
// Real input events sent into the installer's windows while a copy or a download lets events in:
// the backdrop window takes none of them, Escape anywhere is the copy window's Cancel, and a close
// of either window cancels the run.

#include "installer/ui/InstallPages.h"
#include "installer/ui/KwInstForm.h"
#include "installer/ui/cmp_TBackDrop.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace kw::installer::test {

struct TInputDuringRun {
  const char* name;
  bool cancels;  // else the run goes on to its end
  void (*send)(TKwInstForm& backdrop, TCopyFileForm& copy);
};

inline const TInputDuringRun kInputsDuringRun[] = {
    {"ClickOnTheBackdrop", false, [](TKwInstForm& b, TCopyFileForm&) { QTest::mouseClick(b.BackDrop1(), Qt::LeftButton); }},
    {"EnterAndKeysOnTheBackdrop", false,
     [](TKwInstForm& b, TCopyFileForm&) {
       QTest::keyClick(&b, Qt::Key_Return);
       QTest::keyClicks(&b, "n");
       QTest::keyClick(&b, Qt::Key_F4, Qt::AltModifier);
     }},
    {"EscapeOnTheBackdrop", true, [](TKwInstForm& b, TCopyFileForm&) { QTest::keyClick(&b, Qt::Key_Escape); }},
    {"CloseOfTheBackdrop", true, [](TKwInstForm& b, TCopyFileForm&) { b.close(); }},
    {"EscapeOnTheCopyWindow", true, [](TKwInstForm&, TCopyFileForm& c) { QTest::keyClick(&c, Qt::Key_Escape); }},
    {"CloseOfTheCopyWindow", true, [](TKwInstForm&, TCopyFileForm& c) { c.close(); }},
    {"ClickOnCancel", true, [](TKwInstForm&, TCopyFileForm& c) { QTest::mouseClick(c.CancelBtn(), Qt::LeftButton); }},
};

inline void PrintTo(const TInputDuringRun& input, std::ostream* out) { *out << input.name; }
inline std::string InputName(const ::testing::TestParamInfo<TInputDuringRun>& info) { return info.param.name; }

// Counts the mouse and key presses that reach a window's widgets.
class TPressWitness : public QObject {
 public:
  explicit TPressWitness(QWidget& window) {
    window.installEventFilter(this);
    for (QWidget* child : window.findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int Presses() const { return presses_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    presses_ += event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress;
    return false;
  }

 private:
  int presses_ = 0;
};

inline TCopyFileForm* VisibleCopyWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* copy = dynamic_cast<TCopyFileForm*>(window); copy && copy->isVisible()) return copy;
  return nullptr;
}

}  // namespace kw::installer::test
