#pragma once
// Reads the desktop's font configuration on a thread of its own while the program connects to the
// display: the first text the program measures would otherwise wait for it.

#include <thread>

namespace kw::ui {

class TFontWarmUp {
 public:
  TFontWarmUp();
  // Waits for the reading to end.
  ~TFontWarmUp();
  TFontWarmUp(const TFontWarmUp&) = delete;
  TFontWarmUp& operator=(const TFontWarmUp&) = delete;

 private:
  std::thread reader_;
};

}  // namespace kw::ui
