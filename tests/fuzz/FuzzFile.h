#pragma once
// The harnesses' one input file: written into a folder of the process, removed when it ends.
#include <QByteArrayView>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace kw::fuzz {

inline QString Folder() {
  static QTemporaryDir dir;
  return dir.path();
}

// Writes `parts` one after the other as the file `name` of the folder and answers its path.
inline QString WriteInput(const QString& name, std::initializer_list<QByteArrayView> parts) {
  const QString path = Folder() + QLatin1Char('/') + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  for (QByteArrayView part : parts)
    if (file.write(part.data(), part.size()) != part.size()) std::abort();
  return path;
}

inline QByteArrayView Bytes(const uint8_t* data, size_t size) {
  return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace kw::fuzz
