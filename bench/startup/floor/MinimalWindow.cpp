// The floor of the start-up benchmark: a Qt Widgets program that shows one maximised, empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal window"));
  window.showMaximized();
  return app.exec();
}
