// glib before Qt: Qt's "signals" keyword would rewrite a field of gio.
#include <gmime/gmime.h>

#include "GMimeParse.h"

#include <time.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Times GMime over a list of message texts: ParseWithGMime parses each one and walks its parts
// with DecodePart, which writes the decoded content into buffers held by one Decoded. Counting the
// bytes waits until the clock has been read.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct Decoded {
  std::vector<GByteArray*> buffers;
  ~Decoded() {
    for (GByteArray* buffer : buffers) g_byte_array_free(buffer, TRUE);
  }
};

void DecodePart(GMimeObject*, GMimeObject* part, gpointer data) {
  // The walk also visits multiparts, which are containers without content of their own.
  if (!GMIME_IS_PART(part)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content) return;
  GByteArray* buffer = g_byte_array_new();
  static_cast<Decoded*>(data)->buffers.push_back(buffer);
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(buffer));
  // The stream goes away on return, but the buffer must last until its bytes are counted; Decoded
  // frees it.
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
  g_mime_data_wrapper_write_to_stream(content, stream.get());
}

}  // namespace

qint64 CountWithoutBreaks(const char* data, qsizetype size) {
  // For "a\r\nb" this gives 4 - 2 = 2.
  return size - std::count_if(data, data + size, [](char c) { return c == '\r' || c == '\n'; });
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

ParseResult ParseWithGMime(const QList<QByteArray>& texts) {
  // The static runs g_mime_init on the first call only, before the clock starts.
  static const bool initialised = (g_mime_init(), true);
  Q_UNUSED(initialised);
  Decoded decoded;
  const double start = ThreadSeconds();
  for (const QByteArray& text : texts) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.constData(), text.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (message) g_mime_message_foreach(message.get(), DecodePart, &decoded);
  }
  ParseResult result;
  // Read while decoded still holds the buffers, so freeing them is not timed.
  result.seconds = ThreadSeconds() - start;
  result.parts = static_cast<qint64>(decoded.buffers.size());
  for (const GByteArray* buffer : decoded.buffers)
    result.decodedBytes += CountWithoutBreaks(reinterpret_cast<const char*>(buffer->data), buffer->len);
  return result;
}
