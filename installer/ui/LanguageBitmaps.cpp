/*
 * Paints the picture of a language at run time from flag images in the resources and a caption.
 * The resource name picks the country codes, the flags are drawn from left to right, and the
 * caption takes the width that is left.
 */
#include "installer/ui/LanguageBitmaps.h"

#include <QHash>
#include <QPainter>
#include <QStringList>

// Resources of a static library are registered by hand.
static void InitLanguageFlags() { Q_INIT_RESOURCE(LanguageFlags); }

namespace kw::installer {
namespace {

// The flags of each language's picture, by country code.
QStringList FlagsOf(const QString& resource) {
  // Keys must be in upper case, because the lookup converts the name first; an unknown name gives
  // an empty list.
  static const QHash<QString, QStringList> flags = {
      {QStringLiteral("BM_LANG_SIMPCHINESE"), {"cn"}},     {QStringLiteral("BM_LANG_CHINESE_TRADITIONAL"), {"tw"}},
      {QStringLiteral("BM_LANG_CZECH"), {"cz"}},           {QStringLiteral("BM_LANG_DANISH"), {"dk"}},
      {QStringLiteral("BM_LANG_DUTCH"), {"nl"}},           {QStringLiteral("BM_LANG_ENGLISH"), {"gb", "us"}},
      {QStringLiteral("BM_LANG_FRENCH"), {"fr"}},          {QStringLiteral("BM_LANG_GERMAN"), {"de"}},
      {QStringLiteral("BM_LANG_GREEK"), {"gr"}},           {QStringLiteral("BM_LANG_HEBREW"), {"il"}},
      {QStringLiteral("BM_LANG_ITALIAN"), {"it"}},         {QStringLiteral("BM_LANG_JAPANESE"), {"jp"}},
      {QStringLiteral("BM_LANG_KOREAN"), {"kr"}},          {QStringLiteral("BM_LANG_NORWEGIAN_BOKMAL"), {"no"}},
      {QStringLiteral("BM_LANG_NORWEGIAN_NYNORSK"), {"no"}}, {QStringLiteral("BM_LANG_POLISH"), {"pl"}},
      {QStringLiteral("BM_LANG_PORTUGESE"), {"pt"}},       {QStringLiteral("BM_LANG_RUSSIAN"), {"ru"}},
      {QStringLiteral("BM_LANG_SPANISH"), {"es"}},         {QStringLiteral("BM_LANG_VIETNAMESE"), {"vn"}}};
  return flags.value(resource.toUpper());
}

}  // namespace

QPixmap LanguageBitmap(const QString& resource, const QString& name) {
  InitLanguageFlags();
  QPixmap picture(kLanguageBitmapWidth, kLanguageBitmapHeight);
  // A new pixmap has undefined content, so it is cleared before painting.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QStringList flags = FlagsOf(resource);
  // The pictures are 4:3 with a margin around the flag; two flags overlap a little.
  constexpr int flagWidth = 40, flagHeight = 30;
  int x = 0;
  for (const QString& code : flags) {
    const QPixmap flag(QStringLiteral(":/installer/flags/%1.png").arg(code));
    painter.drawPixmap(QRect(x, (kLanguageBitmapHeight - flagHeight) / 2, flagWidth, flagHeight), flag);
    // Each step is 28 pixels, so a second flag covers the last 12 of the first.
    x += flagWidth - 12;
  }
  // Takes back the overlap and leaves a gap of 2: one flag ends at 40 and the text starts at 42,
  // two end at 68 and it starts at 70.
  if (!flags.isEmpty()) x += 12 + 2;
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // Without flags x is still 0, so the placeholder gets the full width and name is not used.
  const QString caption = flags.isEmpty() ? QStringLiteral("No flag defined") : name;
  painter.drawText(QRect(x, 0, kLanguageBitmapWidth - x, kLanguageBitmapHeight), Qt::AlignVCenter | Qt::TextWordWrap,
                   caption);
  return picture;
}

}  // namespace kw::installer
