#include "fax/FaxYield.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "fax/FaxErrors.h"

namespace kw::fax {
namespace {

// Notes the quit event on its way to the application without stopping it.
class TQuitWatch : public QObject {
 public:
  bool quitSeen = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Quit) quitSeen = true;
    return false;
  }
};

}  // namespace

int CvtProcessMessage() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return ecOK;
  TQuitWatch watch;
  app->installEventFilter(&watch);
  QCoreApplication::processEvents();
  app->removeEventFilter(&watch);
  return watch.quitSeen ? ecGotQuitMsg : ecOK;
}

}  // namespace kw::fax
