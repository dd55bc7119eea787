// BMP documents: monochrome bitmaps as they are, colour bitmaps dithered to a temporary
// monochrome bitmap first.
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxImageSources.h"
#include "fax/FaxYield.h"
#include "platform/files/TempFiles.h"

namespace kw::fax {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr uint16_t kBmpType = 19778;  // "BM"

struct TBmpHeaders {
  uint16_t type = 0;
  uint32_t offBits = 0;
  uint32_t infoSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  std::array<uint8_t, 8> palette{};  // the first two colour table entries, blue green red reserved
  bool havePalette = false;
};

// The headers of a BMP file; false when the file is shorter than them.
bool ReadHeaders(TFaxInputFile& file, TBmpHeaders* h) {
  std::array<uint8_t, kFileHeaderSize + kInfoHeaderSize + 8> bytes{};
  int64_t got = 0;
  if (file.Seek(0) != ecOK || file.Read(bytes.data(), bytes.size(), &got) != ecOK) return false;
  if (got < kFileHeaderSize + kInfoHeaderSize) {
    h->type = got >= 2 ? qFromLittleEndian<uint16_t>(bytes.data()) : 0;
    return false;
  }
  const uint8_t* p = bytes.data();
  h->type = qFromLittleEndian<uint16_t>(p);
  h->offBits = qFromLittleEndian<uint32_t>(p + 10);
  h->infoSize = qFromLittleEndian<uint32_t>(p + 14);
  h->width = qFromLittleEndian<int32_t>(p + 18);
  h->height = qFromLittleEndian<int32_t>(p + 22);
  h->bitCount = qFromLittleEndian<uint16_t>(p + 28);
  h->compression = qFromLittleEndian<uint32_t>(p + 30);
  // The colour table follows a plain 40-byte info header.
  h->havePalette = h->infoSize == kInfoHeaderSize && got == int64_t(bytes.size()) &&
                   h->offBits >= kFileHeaderSize + kInfoHeaderSize + 8;
  std::memcpy(h->palette.data(), p + kFileHeaderSize + kInfoHeaderSize, 8);
  return true;
}

bool IsMonochrome(const TBmpHeaders& h) {
  return h.type == kBmpType && h.infoSize >= kInfoHeaderSize && h.bitCount == 1 && h.compression == 0;
}

// The hourglass while a bitmap is dithered, where there is a screen to show it on.
class TWaitCursor {
 public:
  TWaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~TWaitCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool shown_;
};

// A monochrome BMP file (bit 1 = white) of `image`.
QByteArray MonochromeBmp(const QImage& image) {
  const int stride = ((image.width() + 31) / 32) * 4;
  const int offBits = kFileHeaderSize + kInfoHeaderSize + 8;
  QByteArray file(offBits + qsizetype(stride) * image.height(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(file.data());
  p[0] = 'B';
  p[1] = 'M';
  qToLittleEndian<uint32_t>(file.size(), p + 2);
  qToLittleEndian<uint32_t>(offBits, p + 10);
  qToLittleEndian<uint32_t>(kInfoHeaderSize, p + 14);
  qToLittleEndian<int32_t>(image.width(), p + 18);
  qToLittleEndian<int32_t>(image.height(), p + 22);
  qToLittleEndian<uint16_t>(1, p + 26);
  qToLittleEndian<uint16_t>(1, p + 28);
  qToLittleEndian<uint32_t>(2, p + 46);
  std::memset(p + kFileHeaderSize + kInfoHeaderSize + 4, 0xFF, 3);  // entry 1 white, entry 0 black
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* row = p + offBits + size_t(image.height() - 1 - y) * stride;
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qRed(pixels[x])) row[x / 8] |= 0x80 >> (x % 8);
  }
  return file;
}

// The colour bitmap in `fileName` dithered into a new temporary monochrome BMP file; nothing when
// it is no BMP, is wider than `pageWidth`, or cannot be read or written. Only a picture that can
// be sent is decoded: a large one costs seconds and hundreds of megabytes.
std::unique_ptr<kw::files::TempFile> Dither(const QString& fileName, int pageWidth) {
  QImageReader reader(fileName, "bmp");
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  if (!reader.canRead() || !size.isValid() || size.width() > pageWidth) return nullptr;
  QImage colour = reader.read();
  if (colour.isNull()) return nullptr;
  colour = colour.convertToFormat(QImage::Format_RGB32);
  CvtProcessMessage();
  QImage mono(colour.size(), QImage::Format_RGB32);
  {
    TWaitCursor wait;
    const TDitherMatrix matrix;
    for (int y = 0; y < colour.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(mono.scanLine(y));
      for (int x = 0; x < colour.width(); ++x) out[x] = matrix.PixelColor(x, y, in[x]);
    }
  }
  CvtProcessMessage();
  try {
    auto temporary = std::make_unique<kw::files::TempFile>(QStringLiteral("~DIT"), QStringLiteral(".BMP"));
    QFile file(temporary->Path());
    const QByteArray bmp = MonochromeBmp(mono);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmp) != bmp.size() || !file.flush()) return nullptr;
    return temporary;
  } catch (const std::exception&) {
    return nullptr;
  }
}

class TBmpSource : public TFaxSource {
 public:
  int OpenFile(TConverterRecord& cvt, const QString& fileName) override {
    dithered_.reset();
    if (const int rc = file_.Open(fileName); rc != ecOK) return rc;
    TBmpHeaders h;
    const bool complete = ReadHeaders(file_, &h);
    // Another format under a BMP name, or a bitmap too wide for the page, is refused before any
    // decoding.
    if (h.type != kBmpType || (complete && (h.width <= 0 || h.width > cvt.pageWidth)))
      return ecBadGraphicsFormat;
    if (!complete || !IsMonochrome(h)) {
      // A dithering failure leaves the given file to the checks below.
      dithered_ = Dither(fileName, cvt.pageWidth);
      if (dithered_) {
        if (const int rc = file_.Open(dithered_->Path()); rc != ecOK) return rc;
        if (!ReadHeaders(file_, &h)) return ecReadBeyondEof;
      } else if (!complete) {
        return h.type == kBmpType ? ecReadBeyondEof : ecBadGraphicsFormat;
      }
    }
    if (!IsMonochrome(h) || h.width <= 0 || h.width > cvt.pageWidth || h.height == 0 || h.height == INT32_MIN)
      return ecBadGraphicsFormat;
    int64_t fileSize = 0;
    if (const int rc = file_.Size(&fileSize); rc != ecOK) return rc;
    width_ = h.width;
    rows_ = std::abs(h.height);
    topDown_ = h.height < 0;
    bytesPerRow_ = (width_ + 7) / 8;
    stride_ = ((bytesPerRow_ + 3) / 4) * 4;
    offBits_ = h.offBits;
    if (offBits_ < kFileHeaderSize + h.infoSize || offBits_ + int64_t(stride_) * rows_ > fileSize)
      return ecReadBeyondEof;
    // Bits are white where the colour table says so: set bits for the usual black-then-white table.
    whiteIsSet_ = !h.havePalette || Brightness(h.palette.data() + 4) >= Brightness(h.palette.data());
    cvt.bytesToRead = int64_t(bytesPerRow_) * rows_;
    ApplyImageRules(cvt, width_);
    line_ = 0;
    return ecOK;
  }

  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    morePages = false;
    endOfPage = line_ >= rows_;
    length = bytesPerRow_;
    if (endOfPage) return ecOK;
    const int stored = topDown_ ? line_ : rows_ - 1 - line_;
    if (const int rc = file_.Seek(offBits_ + int64_t(stored) * stride_); rc != ecOK) return rc;
    int64_t got = 0;
    if (const int rc = file_.Read(raster, bytesPerRow_, &got); rc != ecOK) return rc;
    if (got != bytesPerRow_) return ecReadBeyondEof;
    cvt.bytesRead += bytesPerRow_;
    const uint8_t pad = static_cast<uint8_t>(0xFF >> (width_ % 8));
    if (width_ % 8) {
      if (whiteIsSet_)
        raster[bytesPerRow_ - 1] |= pad;
      else
        raster[bytesPerRow_ - 1] &= static_cast<uint8_t>(~pad);
    }
    if (whiteIsSet_)
      for (int i = 0; i < bytesPerRow_; ++i) raster[i] = static_cast<uint8_t>(~raster[i]);
    CenterRow(cvt, raster, bytesPerRow_);
    ++line_;
    return ecOK;
  }

  int CloseFile(TConverterRecord&) override {
    const int rc = file_.Close();
    dithered_.reset();
    return rc;
  }

 private:
  static int Brightness(const uint8_t* bgr) { return bgr[0] + bgr[1] + bgr[2]; }

  TFaxInputFile file_;
  std::unique_ptr<kw::files::TempFile> dithered_;  // removed when the conversion ends
  int width_ = 0;
  int rows_ = 0;
  bool topDown_ = false;
  int bytesPerRow_ = 0;
  int stride_ = 0;
  int64_t offBits_ = 0;
  bool whiteIsSet_ = true;
  int line_ = 0;
};

}  // namespace

int BmpCvtCreate(std::unique_ptr<TConverterRecord>& cvt) {
  return CvtCreate(cvt, std::make_unique<TBmpSource>(), QStringLiteral("BMP"));
}

}  // namespace kw::fax
