#pragma once
// The application object: title, message pump, termination, and the catch-all that keeps
// exceptions from crossing Qt's event dispatch. An exception that leaves an event handler is shown
// as the application's error box (through the dialog service); EAbort ends the action silently.
// Every label shows its text as plain text unless it asks for rich text.

#include <QApplication>
#include <exception>

namespace kw::ui {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  QString Title() const;
  void SetTitle(const QString& title);
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Shows the exception's message in an error box; EAbort shows nothing.
  void HandleException(const std::exception& error);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  bool terminated_ = false;
};

// The running application object, or nullptr when the program made a plain QApplication.
TApplication* Application();

// The application title of message boxes and registry keys. Kept apart from Qt's display name,
// which the X11 platform would append to every window's caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// A tool tip text that shows as it stands, even when it looks like HTML (a file or device name).
QString PlainToolTip(const QString& text);

}  // namespace kw::ui
