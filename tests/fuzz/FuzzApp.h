#pragma once
// The application object of harnesses whose readers draw or measure fonts; no screen is needed.
#include <QGuiApplication>

namespace kw::fuzz {

inline void StartGuiApplication(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
}

}  // namespace kw::fuzz
