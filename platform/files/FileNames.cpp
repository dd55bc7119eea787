#include "platform/files/FileNames.h"

namespace kw::files {

QString ReplaceControlChars(QString name) {
  for (QChar& c : name)
    if (c.category() == QChar::Other_Control) c = QLatin1Char('_');
  return name;
}

}  // namespace kw::files
