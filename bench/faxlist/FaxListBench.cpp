// The fax list of the fax viewing window on folders of growing size: time from show to a filled
// list, per size and per fax. A list that fills in linear time keeps the time per fax flat.
// usage: bench_faxlist [rounds, default 3] [faxes ...]
// Run it on a display or with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

#include "bench/BenchStats.h"
#include "fax/ui/ViewFaxFrm.h"
#include "platform/core/SuiteGlobals.h"

namespace {

// Opens the received-fax list over `folder`'s faxes; milliseconds until the list is filled.
double FillTime() {
  QElapsedTimer timer;
  timer.start();
  kw::fax::TViewFaxForm form;
  form.setWindowTitle(QString::fromLatin1(kw::fax::kViewRecvFaxesCaption));
  form.show();
  const double ms = timer.nsecsElapsed() / 1e6;
  if (form.FaxFiles->topLevelItemCount() == 0) std::exit(1);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 4000, 8000, 16000};
  std::printf("%8s %12s %12s %14s\n", "faxes", "median ms", "min ms", "us per fax");
  for (const int faxes : sizes) {
    QTemporaryDir dir;
    AppDir() = dir.path() + "/";
    QDir(dir.path()).mkpath(QStringLiteral("Fax-Recv"));
    // Names out of order, as days and counters mix them.
    for (int n = 0; n < faxes; ++n) {
      QFile file(dir.filePath(QStringLiteral("Fax-Recv/%1%2.KFX").arg((n * 7919) % faxes, 6, 10, QLatin1Char('0')).arg(n % 10)));
      if (!file.open(QIODevice::WriteOnly)) return 1;
    }
    kw::bench::TSeries series;
    for (int r = 0; r < rounds; ++r) series.Add(FillTime());
    std::printf("%8d %12.1f %12.1f %14.2f\n", faxes, series.Median(), series.Min(), series.Median() * 1000 / faxes);
  }
  return 0;
}
