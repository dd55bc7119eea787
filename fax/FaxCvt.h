#pragma once
// The document-to-fax conversion engine: a source delivers raster rows (1 bit per pixel, 1 = black,
// most significant bit leftmost), the engine codes each row with T.4 Modified Huffman codes, groups
// the rows into pages and hands every coded record to an output procedure (the KFX writer for
// CvtConvertToFile). Operations answer 0 or a negative error code (fax/FaxErrors.h).
// The row coder works on a record of the caller's own, so the fax engine may code header lines on
// its thread while a conversion runs on another; the code tables are read-only.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "fax/KfxFile.h"

namespace kw::fax {

constexpr int kCvtBufferSize = 4096;
constexpr int kStandardWidth = 1728;
constexpr int kWideWidth = 2048;

// Option bits of a converter record; the component's Options use the same values.
enum TFaxCvtOptions : uint16_t {
  coDoubleWidth = 1,
  coHalfHeight = 2,
  coCenterImage = 4,
  coYield = 8,
  coYieldOften = 16,
};

struct TConverterRecord;

// A document source: open, then rows one by one, then close.
class TFaxSource {
 public:
  virtual ~TFaxSource() = default;
  // Opens the document and sets the record's bytes to read.
  virtual int OpenFile(TConverterRecord& cvt, const QString& fileName) = 0;
  // Fills `raster` (cleared to white by the engine) with the next row and sets `length` to the raster
  // bytes used; or sets `endOfPage`, and with it `morePages` when another page follows.
  virtual int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) = 0;
  virtual int CloseFile(TConverterRecord& cvt) = 0;
};

// Progress and abort query: true asks the conversion to stop (-8003).
using TCvtStatusProc = std::function<bool(TConverterRecord& cvt, bool starting, bool ending)>;
// Receives every coded row (endOfPage false) and the end of each page (endOfPage true, length 0).
using TCvtOutputProc =
    std::function<int(TConverterRecord& cvt, const uint8_t* data, int length, bool morePages, bool endOfPage)>;

// One conversion's state.
struct TConverterRecord {
  bool highResolution = false;
  bool doubleWidth = false;  // set by an image source
  bool halfHeight = false;   // set by an image source
  uint16_t flags = coDoubleWidth | coCenterImage | coYield;
  int codeBytePos = 0;  // completely filled bytes in the code buffer
  int codeBitPos = 0;   // bits used in the next byte
  int pageWidth = kStandardWidth;
  int leftMargin = 50;
  int topMargin = 0;
  int currentPage = 0;
  int currentLine = 0;  // 1-based raster row last read on the current page
  int pageWithHeader = 0;
  int64_t pageHeaderPos = 0;
  int centerOffset = 0;
  std::unique_ptr<TFaxSource> source;
  QObject* owner = nullptr;  // the component that drives the record, for its events
  int64_t bytesRead = 0;
  int64_t bytesToRead = 0;
  std::array<uint8_t, kCvtBufferSize> codeBuffer{};
  std::array<uint8_t, kCvtBufferSize> raster{};
  TCvtStatusProc statusProc;
  QString defaultExtension;
  QString inputFileName;
  QString outputFileName;
  QByteArray stationId;
  TKfxFileHeader fileHeader;
  TKfxPageHeader pageHeader;
};

// A new record for `source` with the initial settings; -8 when memory runs out.
int CvtCreate(std::unique_ptr<TConverterRecord>& cvt, std::unique_ptr<TFaxSource> source,
              const QString& defaultExtension);
void CvtSetFlags(TConverterRecord& cvt, uint16_t bits);
void CvtClearFlags(TConverterRecord& cvt, uint16_t bits);
void CvtSetMargins(TConverterRecord& cvt, int leftMargin, int topMargin);
void CvtSetResolution(TConverterRecord& cvt, bool high);
// 1 for 1728 pixels, 2 for 2048.
void CvtSetWidth(TConverterRecord& cvt, int width);
void CvtSetStationId(TConverterRecord& cvt, const QByteArray& id);
void CvtSetStatusProc(TConverterRecord& cvt, TCvtStatusProc proc);

// Codes one raster row into the code buffer: fill bits and EOL, the runs of the left margin and the
// row, then the byte-end padding and a zero byte. The record is codeBuffer[0..codeBytePos).
void CvtEncodeRow(TConverterRecord& cvt, const uint8_t* raster);
// A top-margin row (EOL without fill bits and one white run of the page width) into the code buffer.
void CvtEncodeTopMarginRow(TConverterRecord& cvt);
// The 12-byte end-of-page record.
constexpr int kEndOfPageLength = 12;
void CvtEndOfPageCodes(TConverterRecord& cvt, uint8_t* dest, int* length);

int CvtConvert(TConverterRecord& cvt, const QString& fileName, const TCvtOutputProc& output);
// Converts into a KFX file: `outFileName`, or beside the document with extension "KFX" when empty.
// A failed conversion leaves no new file behind.
int CvtConvertToFile(TConverterRecord& cvt, const QString& fileName, const QString& outFileName);

// The names the engine uses: "." + default extension added to a name without one; the KFX name.
QString CvtInputFileName(const QString& fileName, const QString& defaultExtension);
QString CvtOutputFileName(const QString& inputFileName, const QString& outFileName);
// The file name with its extension replaced by (or, without one, followed by) `extension`.
QString ReplaceExtension(const QString& fileName, const QString& extension);

}  // namespace kw::fax
