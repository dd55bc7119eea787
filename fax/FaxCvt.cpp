/*
 * Drives a document from source rows to coded fax records and, for files, into the KFX layout.
 * CvtConvert opens the source and runs ConvertPage until no page follows; that reads rows into the
 * raster, codes them into codeBuffer and passes the code to the output procedure, which is
 * TKfxWriter when CvtConvertToFile is the caller. These steps share the converter record, so a
 * coded row lasts until the next ClearCode. A code other than ecOK from a page ends the conversion
 * and is returned to the caller.
 */
#include "fax/FaxCvt.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxYield.h"
#include "fax/T4Codes.h"

namespace kw::fax {
namespace {

// ORs a code in at the current bit position; a code of up to 16 bits touches at most three bytes.
inline void PutCode(TConverterRecord& cvt, const TCode& code) {
  const uint32_t shifted = uint32_t(code.bits) << cvt.codeBitPos;
  uint8_t* p = cvt.codeBuffer.data() + cvt.codeBytePos;
  // The OR needs the bits ahead of the position to be zero, which ClearCode provides. The low bits
  // of the code land first.
  p[0] |= static_cast<uint8_t>(shifted);
  p[1] |= static_cast<uint8_t>(shifted >> 8);
  p[2] |= static_cast<uint8_t>(shifted >> 16);
  cvt.codeBitPos += code.length;
  // From bit 5, a 12-bit code ends at 17: two bytes further on, at bit 1.
  cvt.codeBytePos += cvt.codeBitPos >> 3;
  cvt.codeBitPos &= 7;
}

void PutRun(TConverterRecord& cvt, TRunColor color, int run) {
  while (run > kMaxRunCode) {  // never for one page width; kept for completeness of the coding
    PutCode(cvt, MakeupCode(color, kMakeupCodes - 1));
    run -= kMaxRunCode;
  }
  // A run of 200 takes make-up index 2 (192) and terminating code 8; a run of 64 takes index 0 and
  // terminating code 0. The terminating code is written even for 0, since it closes the run.
  if (run >= 64) PutCode(cvt, MakeupCode(color, run / 64 - 1));
  PutCode(cvt, TerminatingCode(color, run % 64));
}

// Clears only what the previous record used.
void ClearCode(TConverterRecord& cvt) {
  // The extra 3 take in the partly filled byte; the limit keeps the clearing inside the buffer.
  const int used = std::min<int>(cvt.codeBytePos + 3, kCvtBufferSize);
  std::memset(cvt.codeBuffer.data(), 0, used);
  cvt.codeBytePos = 0;
  cvt.codeBitPos = 0;
}

inline bool Pixel(const uint8_t* raster, int x) { return raster[x >> 3] & (0x80 >> (x & 7)); }

// First position at or after x, below n, whose pixel is not `black`; n when there is none.
int RunEnd(const uint8_t* raster, int x, int n, bool black) {
  const uint8_t flip = black ? 0xFF : 0x00;
  while (x < n) {
    // Pixels of the other colour become 1 bits, and those left of x are masked off. For byte 0x1C,
    // x = 3 and black, the flip gives 0xE3, the mask leaves 0x03, and its six leading zeros put
    // the end of the run at 6.
    const uint8_t other = static_cast<uint8_t>((raster[x >> 3] ^ flip) & (0xFF >> (x & 7)));
    if (other) return std::min(n, (x & ~7) + std::countl_zero(other));
    x = (x & ~7) + 8;
  }
  return n;
}

inline TRunColor ColorOf(bool black) { return black ? TRunColor::Black : TRunColor::White; }

void EncodeRuns(TConverterRecord& cvt, const uint8_t* raster, int margin, int pixels) {
  // The margin joins the first run, which is white (possibly of length 0 in the raster).
  int x = RunEnd(raster, 0, pixels, false);
  // With margin 50 and the first black pixel at 10 this is a white run of 60. The caller passes
  // the page width less the margin as pixels, so the runs add up to the full width.
  PutRun(cvt, TRunColor::White, margin + x);
  bool black = true;
  while (x < pixels) {
    const int end = RunEnd(raster, x, pixels, black);
    PutRun(cvt, ColorOf(black), end - x);
    x = end;
    black = !black;
  }
}

// Every raster run at twice its length; the white rest of the row fills up to the page width.
void EncodeDoubledRuns(TConverterRecord& cvt, const uint8_t* raster, int margin, int width) {
  const int pixels = (width - margin) / 2;
  if (pixels == 0) {
    PutRun(cvt, TRunColor::White, width);
    return;
  }
  int coded = 0;
  int x = 0;
  bool black = Pixel(raster, 0);
  if (black) {
    PutRun(cvt, TRunColor::White, margin);
    coded = margin;
  } else {
    x = RunEnd(raster, 0, pixels, false);
    if (x == pixels) {
      PutRun(cvt, TRunColor::White, width);
      return;
    }
    coded = std::min(width, 2 * (margin + x));
    PutRun(cvt, TRunColor::White, coded);
    black = true;
  }
  while (x < pixels && coded < width) {
    const int end = RunEnd(raster, x, pixels, black);
    if (!black && end == pixels) break;  // the white rest
    const int run = std::min(2 * (end - x), width - coded);
    PutRun(cvt, ColorOf(black), run);
    coded += run;
    x = end;
    black = !black;
  }
  // Covers the trailing white and a pixel lost by the halving: on a width of 1728 with margin 49,
  // 839 black pixels reach 1727, leaving a white run of 1.
  if (!black && coded < width) PutRun(cvt, TRunColor::White, width - coded);
}

bool AllWhite(const uint8_t* raster, int bytes) {
  return std::all_of(raster, raster + bytes, [](uint8_t b) { return b == 0; });
}

// One raster row read with the progress report: the row number grows, the source fills the
// raster, the status procedure may ask to stop.
int ReadRow(TConverterRecord& cvt, int& length, bool& morePages, bool& endOfPage) {
  // A source may fill less than a full row; the rest must already be white instead of showing the
  // previous row.
  std::memset(cvt.raster.data(), 0, cvt.pageWidth / 8);
  ++cvt.currentLine;
  if (const int rc = cvt.source->ReadLine(cvt, cvt.raster.data(), length, morePages, endOfPage); rc != ecOK)
    return rc;
  if (cvt.statusProc && cvt.statusProc(cvt, false, false)) return ecConvertAbort;
  return ecOK;
}

int ConvertPage(TConverterRecord& cvt, const TCvtOutputProc& output, bool& morePages) {
  ++cvt.currentPage;
  cvt.currentLine = 0;
  ClearCode(cvt);
  for (int i = 0; i < cvt.topMargin; ++i) {
    CvtEncodeTopMarginRow(cvt);
    if (const int rc = output(cvt, cvt.codeBuffer.data(), cvt.codeBytePos, true, false); rc != ecOK) return rc;
  }
  int length = 0;
  bool endOfPage = false;
  // The first row is read ahead of the loop, so a page that ends at once gets no raster rows, just
  // its end record.
  if (const int rc = ReadRow(cvt, length, morePages, endOfPage); rc != ecOK) return rc;
  const bool yieldOften = (cvt.flags & (coYield | coYieldOften)) == (coYield | coYieldOften);
  // A row equal to the one before (every text row at fine resolution) keeps the code it already has.
  std::array<uint8_t, kWideWidth / 8> coded;
  bool haveCoded = false;
  const int rowBytes = cvt.pageWidth / 8;
  while (!endOfPage) {
    // Half height keeps the odd rows: 10 raster rows give 5 coded ones.
    if (!cvt.halfHeight || cvt.currentLine % 2 == 1) {
      // The reuse relies on the output procedure leaving codeBuffer alone between rows. haveCoded
      // forces the coding of the first row, when coded is still unset and the buffer may hold a
      // top-margin row.
      if (!haveCoded || std::memcmp(coded.data(), cvt.raster.data(), rowBytes) != 0) {
        CvtEncodeRow(cvt, cvt.raster.data());
        std::memcpy(coded.data(), cvt.raster.data(), rowBytes);
        haveCoded = true;
      }
      if (const int rc = output(cvt, cvt.codeBuffer.data(), cvt.codeBytePos, true, false); rc != ecOK) return rc;
    }
    if (const int rc = ReadRow(cvt, length, morePages, endOfPage); rc != ecOK) return rc;
    if (yieldOften && cvt.currentLine % 16 == 0) {
      if (const int rc = CvtProcessMessage(); rc != ecOK) return rc;
    }
  }
  if (const int rc = output(cvt, nullptr, 0, morePages, true); rc != ecOK) return rc;
  return (cvt.flags & coYield) ? CvtProcessMessage() : ecOK;
}

// Any dot in the name counts, so "scan.v2" has an extension; dots in the folder do not.
bool HasExtension(const QString& fileName) { return QFileInfo(fileName).fileName().contains(u'.'); }

}  // namespace

int CvtCreate(std::unique_ptr<TConverterRecord>& cvt, std::unique_ptr<TFaxSource> source,
              const QString& defaultExtension) {
  try {
    cvt = std::make_unique<TConverterRecord>();
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  cvt->source = std::move(source);
  cvt->defaultExtension = defaultExtension.left(3);
  return ecOK;
}

void CvtSetFlags(TConverterRecord& cvt, uint16_t bits) { cvt.flags |= bits; }
void CvtClearFlags(TConverterRecord& cvt, uint16_t bits) { cvt.flags &= ~bits; }

void CvtSetMargins(TConverterRecord& cvt, int leftMargin, int topMargin) {
  cvt.leftMargin = leftMargin;
  cvt.topMargin = topMargin;
}

void CvtSetResolution(TConverterRecord& cvt, bool high) { cvt.highResolution = high; }
void CvtSetWidth(TConverterRecord& cvt, int width) { cvt.pageWidth = width == 2 ? kWideWidth : kStandardWidth; }
void CvtSetStationId(TConverterRecord& cvt, const QByteArray& id) { cvt.stationId = id.left(kStationIdLength); }

void CvtSetStatusProc(TConverterRecord& cvt, TCvtStatusProc proc) {
  if (proc) cvt.statusProc = std::move(proc);
}

void CvtEncodeRow(TConverterRecord& cvt, const uint8_t* raster) {
  ClearCode(cvt);
  PutCode(cvt, kFillEol);
  const int width = cvt.pageWidth;
  // A margin as wide as the page leaves no pixel of the raster on the row.
  const int margin = std::clamp(cvt.leftMargin, 0, width);
  if (margin == width || AllWhite(raster, width / 8))
    PutRun(cvt, TRunColor::White, width);
  else if (cvt.doubleWidth)
    EncodeDoubledRuns(cvt, raster, margin, width);
  else
    EncodeRuns(cvt, raster, margin, width - margin);
  // The bytes ahead are already zero, so stepping over them is enough: from byte 30, bit 3, the
  // record ends at 32, with byte 30 padded and byte 31 zero.
  cvt.codeBytePos += 2;
  cvt.codeBitPos = 0;
}

void CvtEncodeTopMarginRow(TConverterRecord& cvt) {
  ClearCode(cvt);
  PutCode(cvt, kEol);
  PutRun(cvt, TRunColor::White, cvt.pageWidth);
  cvt.codeBytePos += 1;
  cvt.codeBitPos = 0;
}

void CvtEndOfPageCodes(TConverterRecord& cvt, uint8_t* dest, int* length) {
  // This discards the row held in codeBuffer, so that row must have been written before.
  ClearCode(cvt);
  PutCode(cvt, kFillEol);
  for (int i = 0; i < 7; ++i) PutCode(cvt, kEol);
  std::memcpy(dest, cvt.codeBuffer.data(), kEndOfPageLength);
  *length = kEndOfPageLength;
}

QString ReplaceExtension(const QString& fileName, const QString& extension) {
  const QFileInfo info(fileName);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot < 0 ? name : name.left(dot);
  // The folder is kept as written and just the last extension goes: "in.d/scan.v2.tif" becomes
  // "in.d/scan.v2.KFX".
  const qsizetype folderLength = fileName.size() - name.size();
  return fileName.left(folderLength) + base + u'.' + extension;
}

QString CvtInputFileName(const QString& fileName, const QString& defaultExtension) {
  return HasExtension(fileName) ? fileName : fileName + u'.' + defaultExtension;
}

QString CvtOutputFileName(const QString& inputFileName, const QString& outFileName) {
  if (outFileName.isEmpty()) return ReplaceExtension(inputFileName, QStringLiteral("KFX"));
  return HasExtension(outFileName) ? outFileName : outFileName + QStringLiteral(".KFX");
}

int CvtConvert(TConverterRecord& cvt, const QString& fileName, const TCvtOutputProc& output) {
  cvt.currentPage = 0;
  cvt.currentLine = 0;
  cvt.inputFileName = CvtInputFileName(fileName, cvt.defaultExtension);
  // An abort here comes before the source is opened, so no CloseFile is due. A failed OpenFile is
  // not followed by one either: the source has to release what it took.
  if (cvt.statusProc && cvt.statusProc(cvt, true, false)) return ecConvertAbort;
  if (const int rc = cvt.source->OpenFile(cvt, cvt.inputFileName); rc != ecOK) return rc;
  int result = ecOK;
  bool morePages = true;
  while (morePages && result == ecOK) result = ConvertPage(cvt, output, morePages);
  // Also reached after a failed page; the answer no longer matters. The source is then closed, and
  // a page's error takes precedence over one from closing.
  if (cvt.statusProc) cvt.statusProc(cvt, false, true);
  const int closed = cvt.source->CloseFile(cvt);
  return result != ecOK ? result : closed;
}

namespace {

// The KFX writer as the engine's output procedure.
class TKfxWriter {
 public:
  explicit TKfxWriter(TFaxOutputFile& file) : file_(file) {}

  int operator()(TConverterRecord& cvt, const uint8_t* data, int length, bool, bool endOfPage) {
    // Pages count from 1 and pageWithHeader starts at 0, so the first record of a page, even its
    // end record, brings the header with it.
    if (cvt.pageWithHeader != cvt.currentPage) {
      if (const int rc = StartPage(cvt); rc != ecOK) return rc;
    }
    if (!endOfPage) return WriteRecord(cvt, data, length);
    uint8_t codes[kEndOfPageLength];
    int codesLength = 0;
    CvtEndOfPageCodes(cvt, codes, &codesLength);
    if (const int rc = WriteRecord(cvt, codes, codesLength); rc != ecOK) return rc;
    ++cvt.fileHeader.pageCount;
    // StartPage wrote the header before the data length was known; now it is complete and replaces
    // the first one in place.
    return file_.WriteAt(cvt.pageHeaderPos, cvt.pageHeader.Serialize());
  }

 private:
  int StartPage(TConverterRecord& cvt) {
    cvt.pageHeader = TKfxPageHeader{};
    cvt.pageHeader.pageFlags = pfLengthPrefixed | (cvt.highResolution ? pfHighResolution : 0) |
                               (cvt.pageWidth == kWideWidth ? pfWide : 0);
    cvt.pageHeaderPos = file_.Position();
    cvt.pageWithHeader = cvt.currentPage;
    return file_.Write(cvt.pageHeader.Serialize());
  }

  int WriteRecord(TConverterRecord& cvt, const uint8_t* data, int length) {
    // Low byte first: a length of 300 is stored as 0x2C 0x01 and adds 302 to the page's data
    // length.
    const uint8_t prefix[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (const int rc = file_.Write(prefix, 2); rc != ecOK) return rc;
    if (const int rc = file_.Write(data, length); rc != ecOK) return rc;
    cvt.pageHeader.pageDataLength += 2 + length;
    return ecOK;
  }

  TFaxOutputFile& file_;
};

}  // namespace

int CvtConvertToFile(TConverterRecord& cvt, const QString& fileName, const QString& outFileName) {
  cvt.outputFileName = CvtOutputFileName(CvtInputFileName(fileName, cvt.defaultExtension), outFileName);
  TFaxOutputFile file;
  if (const int rc = file.Create(cvt.outputFileName); rc != ecOK) return rc;
  cvt.fileHeader = TKfxFileHeader{};
  cvt.pageWithHeader = 0;
  // Holds the place at offset 0; the page count, sender and time are filled in after the pages.
  if (const int rc = file.Write(cvt.fileHeader.Serialize()); rc != ecOK) return rc;
  if (const int rc = CvtConvert(cvt, fileName, TKfxWriter(file)); rc != ecOK) return rc;
  cvt.fileHeader.senderId = cvt.stationId;
  cvt.fileHeader.createdAt = KfxTimeStamp(QDateTime::currentDateTime());
  if (const int rc = file.WriteAt(0, cvt.fileHeader.Serialize()); rc != ecOK) return rc;
  // Comes last, so that the error returns above leave the file uncommitted.
  return file.Commit();
}

}  // namespace kw::fax
