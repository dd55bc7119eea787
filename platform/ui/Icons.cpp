#include "platform/ui/Icons.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QStandardPaths>
#include <memory>
#include <optional>

namespace kw::ui {
namespace {

void SetUpIconThemesNow() {
  // Some platforms (offscreen, a bare X server) search no system folder at all.
  QStringList paths = QIcon::themeSearchPaths();
  QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                  QStandardPaths::LocateDirectory);
  folders << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
  for (const QString& folder : folders)
    if (!paths.contains(folder) && QDir(folder).exists()) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
  // A desktop without a theme: the fallback is the theme. "hicolor" is what a bare desktop names: the
  // base every theme inherits, holding application icons only; reading its long index is wasted.
  const QString desktopTheme = QIcon::themeName();
  if (desktopTheme.isEmpty() || desktopTheme == QLatin1String("hicolor"))
    QIcon::setThemeName(QString::fromLatin1(kFallbackIconTheme));
}

// The style's disabled pictures of dark outlined glyphs stay close to the enabled ones: a disabled
// button must not look as if it could be pressed.
QPixmap Faded(const QPixmap& picture) {
  if (picture.isNull()) return picture;
  QPixmap faded(picture.size());
  faded.setDevicePixelRatio(picture.devicePixelRatio());
  faded.fill(Qt::transparent);
  QPainter painter(&faded);
  painter.setOpacity(0.4);
  painter.drawPixmap(0, 0, picture);
  return faded;
}

// Stands in for the icon `which` until something needs its pictures; copies share the lookup.
class TDeferredStandardIcon : public QIconEngine {
 public:
  explicit TDeferredStandardIcon(QStyle::StandardPixmap which)
      : which_(which), icon_(std::make_shared<std::optional<QIcon>>()) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    if (mode != QIcon::Disabled) return Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    const QPixmap picture = scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatio());
    const QSize shown = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), picture);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap picture = Icon().pixmap(size, scale, mode, state);
    return mode == QIcon::Disabled ? Faded(picture) : picture;
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // Asked by every size hint: answering it must not look the icon up.
  bool isNull() override { return *icon_ && (*icon_)->isNull(); }
  QString key() const override { return QStringLiteral("TDeferredStandardIcon"); }
  QIconEngine* clone() const override { return new TDeferredStandardIcon(*this); }

 private:
  const QIcon& Icon() {
    if (!*icon_) *icon_ = QApplication::style()->standardIcon(which_);
    return **icon_;
  }

  QStyle::StandardPixmap which_;
  std::shared_ptr<std::optional<QIcon>> icon_;
};

}  // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) { return QIcon(new TDeferredStandardIcon(which)); }

void SetUpIconThemes() {
  // Before the first theme lookup, since the loader keeps what it did not find.
  static const bool setUp = (SetUpIconThemesNow(), true);
  (void)setUp;
}

QIcon ThemeIcon(const QString& name) {
  SetUpIconThemes();
  return QIcon::fromTheme(name);
}

}  // namespace kw::ui
