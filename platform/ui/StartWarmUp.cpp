#include "platform/ui/StartWarmUp.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QThread>
#include <dirent.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <string>

namespace kw::ui {

namespace {

// Reading any picture makes Qt load every picture format plugin. Loaded here first, Qt only finds
// them loaded. Plain C on purpose: the thread must touch none of Qt's state while the application
// object is being made.
void LoadPictureFormatPlugins(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir);
  if (!listing) return;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
      // Kept for the program's life, as Qt keeps its plugins.
      dlopen((folder + '/' + name).c_str(), RTLD_LAZY);
  }
}

}  // namespace

// The font library makes its configuration once, safely from any thread; Qt's font database then
// finds it made.
TStartWarmUp::TStartWarmUp()
    : worker_([folder = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)).toStdString() + "/imageformats"] {
        FcInit();
        LoadPictureFormatPlugins(folder);
      }) {}

TStartWarmUp::~TStartWarmUp() { worker_.join(); }

// A font's first metrics make Qt look up its fallback families.
TFontFallbackWarmUp::TFontFallbackWarmUp(QStringList families)
    : worker_(QThread::create([families = std::move(families)] {
        for (const QString& family : families) QFontMetrics(QFont(family)).height();
      })) {
  worker_->start();
}

TFontFallbackWarmUp::~TFontFallbackWarmUp() { worker_->wait(); }

}  // namespace kw::ui
