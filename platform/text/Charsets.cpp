#include "platform/text/Charsets.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace kw::text {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

QString DecodeCharset(QByteArrayView bytes, QByteArrayView name, bool* known) {
  const QByteArray set = name.toByteArray().trimmed().toLower();
  if (known) *known = true;
  if (set == "utf-8" || set == "utf8") return QString::fromUtf8(bytes);
  if (set.isEmpty() || set == "us-ascii" || set == "ascii") {
    if (known) *known = false;
    return {};
  }
  const iconv_t cd = iconv_open("UTF-8", set.constData());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (known) *known = false;
    return {};
  }
  const Converter converter(cd);
  QByteArray in = bytes.toByteArray();
  QByteArray out;
  char* inPtr = in.data();
  size_t inLeft = static_cast<size_t>(in.size());
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    out.append("\xEF\xBF\xBD");  // EILSEQ or a cut sequence at the end: one byte is lost
    ++inPtr;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return QString::fromUtf8(out);
}

}  // namespace kw::text
