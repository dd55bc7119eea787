#pragma once
// Reads the desktop's font configuration and loads the picture format plugins on a thread of its
// own while the program connects to the display: the first text and the first icon would
// otherwise wait for them.

#include <QStringList>
#include <memory>
#include <thread>

class QThread;

namespace kw::ui {

class TStartWarmUp {
 public:
  TStartWarmUp();
  // Waits for the work to end.
  ~TStartWarmUp();
  TStartWarmUp(const TStartWarmUp&) = delete;
  TStartWarmUp& operator=(const TStartWarmUp&) = delete;

 private:
  std::thread worker_;
};

// Finds the fonts that stand in for characters missing from the given families, on a thread of its
// own once the application object exists: Qt's font database keeps that search for every thread,
// and the first text in each family would otherwise wait for it.
class TFontFallbackWarmUp {
 public:
  explicit TFontFallbackWarmUp(QStringList families);
  // Waits for the search to end.
  ~TFontFallbackWarmUp();
  TFontFallbackWarmUp(const TFontFallbackWarmUp&) = delete;
  TFontFallbackWarmUp& operator=(const TFontFallbackWarmUp&) = delete;

 private:
  std::unique_ptr<QThread> worker_;
};

}  // namespace kw::ui
