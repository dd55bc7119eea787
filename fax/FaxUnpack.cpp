/*
 * Decodes the run-length coded pages of a fax file into pixel rows and, on request, gathers those
 * rows into a bitmap. UnpUnpackPage finds the page through the chain of page headers; TPageDecoder
 * then reads its data in chunks, walks the bits through a white or a black code tree and hands
 * rows to the record's output line procedure. UnpPageToBitmap puts a TBitmapBuilder in that
 * procedure's place and stretches the result if the record's factors ask for it. Settings,
 * buffers, row position and counters live in the TUnpackRecord, so a record can work on one page
 * at a time.
 */
#include "fax/FaxUnpack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxYield.h"
#include "fax/T4Codes.h"

namespace kw::fax {
namespace {

constexpr int kStandardRowBytes = 1728 / 8;
constexpr int kWideRowBytes = 2048 / 8;

// Decoding tree entries: a node index, or one of the leaves below.
constexpr int32_t kDeadEnd = -1;
constexpr int32_t kEolLeaf = -2;
// Leaves are negative, so a sign check tells them from node indexes. Run 0 is stored as -3 and run
// 64 as -67, clear of the two values above.
constexpr int32_t RunLeaf(int run) { return -3 - run; }
constexpr int LeafRun(int32_t leaf) { return -3 - leaf; }

// One colour's codes as a binary tree walked one bit at a time from the root (node 0). The
// node reached by eleven 0 bits is its own 0 child, so fill bits of any length lead to the EOL.
class TDecodeTree {
 public:
  explicit TDecodeTree(TRunColor color) {
    nodes_.push_back({kDeadEnd, kDeadEnd});
    for (int run = 0; run < 64; ++run) Insert(TerminatingCode(color, run), RunLeaf(run));
    for (int i = 0; i < kMakeupCodes; ++i) Insert(MakeupCode(color, i), RunLeaf(64 * (i + 1)));
    // The EOL must be in the tree before the loop below, which follows the eleven 0 branches that
    // this code lays down.
    Insert(kEol, kEolLeaf);
    int zeros = 0;
    for (int i = 0; i < 11; ++i) zeros = nodes_[zeros][0];
    nodes_[zeros][0] = zeros;
  }
  int32_t Next(int32_t node, int bit) const { return nodes_[node][bit]; }

 private:
  // Takes the code's bits from the lowest up, the same order in which DecodeByte reads a byte. No
  // code may be the beginning of another, or one would overwrite the other's leaf or branch.
  void Insert(const TCode& code, int32_t leaf) {
    int32_t node = 0;
    for (int i = 0; i < code.length; ++i) {
      const int bit = (code.bits >> i) & 1;
      if (i == code.length - 1) {
        nodes_[node][bit] = leaf;
        return;
      }
      if (nodes_[node][bit] < 0) {
        nodes_.push_back({kDeadEnd, kDeadEnd});
        nodes_[node][bit] = static_cast<int32_t>(nodes_.size() - 1);
      }
      node = nodes_[node][bit];
    }
  }

  std::vector<std::array<int32_t, 2>> nodes_;
};

// Each tree is built on the first call and shared by all records from then on.
const TDecodeTree& Tree(bool black) {
  static const TDecodeTree white(TRunColor::White);
  static const TDecodeTree blackTree(TRunColor::Black);
  return black ? blackTree : white;
}

// Each nibble of a halved row from one input byte: an output bit is the OR of two neighbours.
constexpr std::array<uint8_t, 256> kHalfByte = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int nibble = 0;
    // Byte 0x41 has a bit set in its first and its last pair, so its nibble is 1001, or 9.
    for (int k = 0; k < 4; ++k)
      if (b & (0xC0 >> (2 * k))) nibble |= 0x8 >> k;
    table[b] = static_cast<uint8_t>(nibble);
  }
  return table;
}();

int OpenKfx(TFaxInputFile& file, const QString& fileName, TKfxFileHeader* header) {
  if (fileName.isEmpty()) return ecFileNotFound;
  if (const int rc = file.Open(fileName); rc != ecOK) return rc;
  QByteArray bytes(kKfxFileHeaderSize, '\0');
  int64_t got = 0;
  if (const int rc = file.Read(bytes.data(), bytes.size(), &got); rc != ecOK) return rc;
  if (got < kKfxFileHeaderSize) return ecFaxBadFormat;  // shorter than a header: no fax
  return TKfxFileHeader::Parse(bytes, header) ? ecOK : ecFaxBadFormat;
}

// Walks the page headers up to `page`; `dataStart` is where its page data begins.
int OpenPage(TUnpackRecord& unp, TFaxInputFile& file, const QString& fileName, int page, int64_t* dataStart) {
  if (const int rc = OpenKfx(file, fileName, &unp.fileHeader); rc != ecOK) return rc;
  if (page < 1 || page > unp.fileHeader.pageCount) return ecFaxBadFormat;
  int64_t size = 0;
  if (const int rc = file.Size(&size); rc != ecOK) return rc;
  int64_t position = unp.fileHeader.firstPageOffset;
  // Pages are found by length alone, so the earlier headers have to be read in turn: a header at p
  // with 1000 data bytes puts the next one at p + kKfxPageHeaderSize + 1000. The size check ends
  // the walk when the page count promises more than the file holds.
  for (int n = 1;; ++n) {
    if (position + kKfxPageHeaderSize > size) return ecFaxBadFormat;
    if (const int rc = file.Seek(position); rc != ecOK) return rc;
    QByteArray bytes(kKfxPageHeaderSize, '\0');
    int64_t got = 0;
    if (const int rc = file.Read(bytes.data(), bytes.size(), &got); rc != ecOK) return rc;
    // Each header overwrites the one before, so after a failure unp.pageHeader may belong to an
    // earlier page.
    if (got < kKfxPageHeaderSize || !TKfxPageHeader::Parse(bytes, &unp.pageHeader)) return ecFaxBadFormat;
    if (n == page) {
      *dataStart = position + kKfxPageHeaderSize;
      return ecOK;
    }
    position += kKfxPageHeaderSize + int64_t(unp.pageHeader.pageDataLength);
  }
}

// Decodes one page: the bit walk through the trees, rows assembled and passed on.
class TPageDecoder {
 public:
  TPageDecoder(TUnpackRecord& unp, TFaxInputFile& file, const QString& fileName)
      : unp_(unp), file_(file), fileName_(fileName) {}

  // Decodes until three EOLs come with no run between them or the data ends. The EOL that closes
  // the last row is the first of the three. A row still open when the data stops is not emitted.
  int Run() {
    ClearRow();
    while (eolCount_ < 3) {
      int length = 0;
      if (const int rc = NextChunk(&length); rc != ecOK) return rc;
      if (length == 0) break;  // the page data is used up
      for (int i = 0; i < length && eolCount_ < 3; ++i) {
        if (const int rc = DecodeByte(unp_.readBuffer[i]); rc != ecOK) return rc;
        // An abort counts as success but skips the flush below, so blank rows still held back are
        // not passed on.
        if (unp_.flags & ufAbort) return ecOK;
        if (const int rc = Yield(); rc != ecOK) return rc;
      }
      ReportStatus();
    }
    if (const int rc = FlushPendingBlankRows(true); rc != ecOK) return rc;
    ReportStatus();
    return ecOK;
  }

 private:
  bool LengthPrefixed() const { return unp_.pageHeader.pageFlags & pfLengthPrefixed; }

  // The next piece of page data into the read buffer; length 0 at the end of the page's data.
  // A record of a length-prefixed page must be whole; a file that ends with no data left is damaged (-8001).
  int NextChunk(int* length) {
    const int64_t total = unp_.pageHeader.pageDataLength;
    // A plain page with length 0 has no known end: it is read a buffer at a time until the EOLs
    // stop it, and a file that ends first is an error. On a length-prefixed page, 0 means no data.
    const bool bounded = LengthPrefixed() || total > 0;
    for (;;) {
      const int64_t left = bounded ? total - consumed_ : kUnpReadBuffer;
      *length = 0;
      if (left <= 0) return ecOK;
      int64_t wanted = std::min<int64_t>(left, kUnpReadBuffer);
      if (LengthPrefixed()) {
        uint8_t word[2];
        if (left < 2) {
          consumed_ = total;
          return ecOK;
        }
        if (const int rc = ReadExact(word, 2); rc != ecOK) return rc;
        consumed_ += 2;
        unp_.bytesUnpacked += 2;
        // The length word is stored low byte first, so 0x10 0x02 is 528. An empty record is passed
        // over, because returning length 0 would end the page.
        wanted = std::min<int64_t>({word[0] | (word[1] << 8), kUnpReadBuffer, left - 2});
        if (wanted == 0) continue;
      }
      if (LengthPrefixed()) {
        if (const int rc = ReadExact(unp_.readBuffer.data(), wanted); rc != ecOK) return rc;
      } else if (const int rc = ReadSome(unp_.readBuffer.data(), &wanted); rc != ecOK) {
        return rc;
      }
      consumed_ += wanted;
      unp_.bytesUnpacked += wanted;
      *length = static_cast<int>(wanted);
      return ecOK;
    }
  }

  // Up to `*length` bytes of a plain page, which may end short of a block; nothing at all is damage.
  int ReadSome(void* data, int64_t* length) {
    int64_t got = 0;
    if (const int rc = file_.Read(data, *length, &got); rc != ecOK) return rc;
    *length = got;
    return got > 0 ? ecOK : ecFaxBadFormat;
  }

  int ReadExact(void* data, int64_t length) {
    int64_t got = 0;
    if (const int rc = file_.Read(data, length, &got); rc != ecOK) return rc;
    return got == length ? ecOK : ecFaxBadFormat;
  }

  // Node, colour and skip state are fields, not locals, because a code may run on from one byte or
  // chunk into the next.
  int DecodeByte(uint8_t byte) {
    for (int b = 0; b < 8; ++b) {
      const int bit = (byte >> b) & 1;
      if (bit) {
        // After a bad code, 1 bits are ignored up to the next 0, which starts a new walk from the
        // root. As the EOL begins with 0 bits, the decoder can pick up again at the next row.
        if (skipping_) continue;
      } else {
        skipping_ = false;
      }
      node_ = Tree(black_).Next(node_, bit);
      if (node_ >= 0) continue;
      const int32_t leaf = node_;
      node_ = 0;
      if (leaf == kEolLeaf) {
        if (const int rc = EndRow(); rc != ecOK) return rc;
      } else if (leaf == kDeadEnd) {
        ++unp_.badCodes;
        skipping_ = true;
      } else {
        AddRun(LeafRun(leaf));
      }
    }
    return ecOK;
  }

  // Moves the row position on by one run. Runs of 64 or more keep the colour, because a shorter
  // run completes them: 200 pixels at the start of a row come as 192 and 8 and leave the position
  // at byte 25, bit 0. A run that is left out still switches the colour, so that later runs keep
  // theirs.
  void AddRun(int run) {
    eolCount_ = 0;
    const int start = unp_.rowBytePos * 8 + unp_.rowBitPos;
    // A run that would pass the row's last byte is damage: it is left out.
    if (!waitingForFirstEol_ && start + run <= kUnpRowBuffer * 8) {
      // White needs no drawing, since ClearRow leaves the row zeroed.
      if (black_) SetBits(start, run);
      unp_.rowBytePos = (start + run) / 8;
      unp_.rowBitPos = (start + run) % 8;
      rowEmpty_ = false;
    }
    if (run < 64) black_ = !black_;
  }

  // Sets single bits up to a byte boundary, then whole bytes, then the rest. From 5 with count 14:
  // 0x07 goes into byte 0, 0xFF into byte 1 and 0xE0 into byte 2.
  void SetBits(int from, int count) {
    uint8_t* row = unp_.row.data();
    while (count > 0 && (from & 7)) {
      row[from >> 3] |= 0x80 >> (from & 7);
      ++from;
      --count;
    }
    std::memset(row + (from >> 3), 0xFF, count >> 3);
    from += count & ~7;
    for (count &= 7; count > 0; --count, ++from) row[from >> 3] |= 0x80 >> (from & 7);
  }

  // The page's first EOL finds an empty row and so emits nothing; it just opens the page for runs.
  // The width is judged in whole bytes: a row of 1730 pixels passes as 216 bytes and its last 2
  // pixels are dropped. The state is reset even when EmitRow fails.
  int EndRow() {
    const bool wellFormed =
        !rowEmpty_ && (unp_.rowBytePos == kStandardRowBytes || unp_.rowBytePos == kWideRowBytes);
    int rc = ecOK;
    if (wellFormed) rc = EmitRow();
    ClearRow();
    black_ = false;
    ++eolCount_;
    waitingForFirstEol_ = false;
    return rc;
  }

  void ClearRow() {
    // The extra byte covers a partly filled last one; the minimum stops a full 512-byte row from
    // being cleared past its end.
    std::memset(unp_.row.data(), 0, std::min(kUnpRowBuffer, unp_.rowBytePos + 1));
    unp_.rowBytePos = 0;
    unp_.rowBitPos = 0;
    rowEmpty_ = true;
  }

  // Both values must be set, so a `to` of 0 turns the compression off instead of removing the
  // blank rows.
  bool Compressing() const { return unp_.whitespaceFrom != 0 && unp_.whitespaceTo != 0; }

  // Blank rows are counted here but held back until a row with black or the page end shows how
  // long the run is. Flushing before the black row goes out keeps the rows in order.
  int EmitRow() {
    const int length = unp_.rowBytePos;
    ++unp_.rowsEmitted;
    if (Compressing()) {
      const bool blank = std::all_of(unp_.row.begin(), unp_.row.begin() + length, [](uint8_t b) { return b == 0; });
      if (blank) {
        ++unp_.pendingBlankRows;
        return ecOK;
      }
      if (const int rc = FlushPendingBlankRows(false); rc != ecOK) return rc;
    }
    return PassOn(unp_.row.data(), length);
  }

  // Held-back blank rows go on as empty rows: `to` of a long run, all of a short one; at the end
  // of the page none when the compression keeps as many as it finds.
  int FlushPendingBlankRows(bool atPageEnd) {
    if (!Compressing()) return ecOK;
    // With from 20 and to 5, a run of 30 becomes 5 rows and a run of 12 stays 12. Equal values
    // work as a cap: with 3 and 3, a run of 5 becomes 3.
    int64_t rows = unp_.pendingBlankRows >= unp_.whitespaceFrom ? unp_.whitespaceTo : unp_.pendingBlankRows;
    if (atPageEnd && unp_.whitespaceFrom == unp_.whitespaceTo) rows = 0;
    unp_.pendingBlankRows = 0;
    for (int64_t i = 0; i < rows; ++i)
      if (const int rc = PassOn(nullptr, 0); rc != ecOK) return rc;
    return ecOK;
  }

  // Works on a copy, so the decoded row itself stays unchanged. The shape depends on the page's
  // resolution and ufDoubleHeight: a standard row goes out twice with that flag and at half width
  // without it, while a high-resolution row goes out once at full width.
  int PassOn(const uint8_t* data, int length) {
    uint8_t* out = unp_.passBuffer.data();
    if (length > 0) std::memcpy(out, data, length);
    const bool standard = !(unp_.pageHeader.pageFlags & pfHighResolution);
    const bool doubled = standard && (unp_.flags & ufDoubleHeight);
    // Halved while black is still 1, so that a black pixel of either neighbour stays black.
    if (standard && !doubled && length > 0) {
      // Halving in place works because byte i is written after bytes 2i and 2i + 1 are read, and
      // later steps read further on. A row of 216 bytes becomes 108.
      for (int i = 0; i < length / 2; ++i)
        out[i] = static_cast<uint8_t>((kHalfByte[out[2 * i]] << 4) | kHalfByte[out[2 * i + 1]]);
      length /= 2;
    }
    if (unp_.invert)
      for (int i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    if (doubled)
      if (const int rc = Output(ulRow, out, length); rc != ecOK) return rc;
    return Output(ulRow, out, length);
  }

  int Output(int flags, const uint8_t* data, int length) {
    if (!unp_.outputLine) return ecOK;
    const int rc = unp_.outputLine(unp_, flags, data, unp_.pageNumber, length);
    return rc < 0 ? rc : ecOK;
  }

  // Every 16 rows, and every read buffer's worth of bytes so that data giving no rows (damage)
  // still lets the window, and a Cancel, through.
  int Yield() {
    if (!(unp_.flags & ufYield)) return ecOK;
    ++bytesSinceYield_;
    // This runs once per decoded byte, and the row count can stay at 16 for many bytes, so the
    // last count is remembered to yield once per step.
    const bool rowStep = unp_.rowsEmitted != lastYieldRows_ && unp_.rowsEmitted % 16 == 0;
    if (!rowStep && bytesSinceYield_ < kUnpReadBuffer) return ecOK;
    lastYieldRows_ = unp_.rowsEmitted;
    bytesSinceYield_ = 0;
    return CvtProcessMessage();
  }

  // The minimum matters for a page with length 0, which reports 0 of 0 however much has been read.
  void ReportStatus() {
    if (unp_.status)
      unp_.status(unp_, fileName_, unp_.pageNumber, std::min(unp_.bytesUnpacked, unp_.bytesToUnpack),
                  unp_.bytesToUnpack);
  }

  TUnpackRecord& unp_;
  TFaxInputFile& file_;
  const QString& fileName_;
  // Counts length words as well as data, since the page's length covers both.
  int64_t consumed_ = 0;
  int32_t node_ = 0;
  bool black_ = false;
  bool skipping_ = false;
  bool waitingForFirstEol_ = true;
  bool rowEmpty_ = true;
  int eolCount_ = 0;
  int64_t lastYieldRows_ = -1;
  int bytesSinceYield_ = 0;
};

// Collects the rows of a page as the output line procedure of UnpPageToBitmap.
class TBitmapBuilder {
 public:
  explicit TBitmapBuilder(bool invert) : white_(invert ? 0xFF : 0x00) {}

  int operator()(TUnpackRecord& unp, int flags, const uint8_t* data, int, int length) {
    if (flags == ulStarting) {
      rowWidth_ = (unp.pageHeader.pageFlags & pfWide) ? kWideRowBytes : kStandardRowBytes;
      return Grow();
    }
    if (flags != ulRow) return ecOK;
    // The starting call made room for the first 1024 rows, so growth is next due at row 1024, then
    // 2048 and so on.
    if (lines_ > 0 && lines_ % 1024 == 0) {
      if (const int rc = Grow(); rc != ecOK) return rc;
    }
    uint8_t* slot = memory_.data() + size_t(lines_) * rowWidth_;
    // Filling with white first completes rows that are shorter than the page, such as halved ones
    // and the empty rows of the compression.
    std::memset(slot, white_, rowWidth_);
    // A row wider than the page (a 2048-pixel row on a 1728-pixel page) is cut to the page.
    const int kept = std::min(length, rowWidth_);
    std::memcpy(slot, data, kept);
    // Scans from the right and stops at the width already known to be used, so the trim fits the
    // widest row so far.
    for (int i = kept - 1; i >= usedWidth_; --i)
      if (slot[i] != white_) {
        usedWidth_ = i + 1;
        break;
      }
    ++lines_;
    return ecOK;
  }

  // The rows trimmed to the used width, rounded up to an even number of bytes.
  TFaxBitmap Finish(bool invert) {
    TFaxBitmap bitmap;
    bitmap.inverted = invert;
    if (lines_ == 0) return bitmap;
    // An odd width of 107 bytes becomes 108. As usedWidth_ starts at 1, an all-white page still
    // gets a stride of 2.
    bitmap.stride = (usedWidth_ + 1) & ~1;
    bitmap.width = bitmap.stride * 8;
    bitmap.height = lines_;
    bitmap.bits.resize(size_t(bitmap.stride) * lines_);
    for (int y = 0; y < lines_; ++y)
      std::memcpy(bitmap.bits.data() + size_t(y) * bitmap.stride, memory_.data() + size_t(y) * rowWidth_,
                  bitmap.stride);
    memory_ = {};
    return bitmap;
  }

 private:
  // Makes room for another 1024 rows. The cap is tested against the whole new block, so at 216
  // bytes a row the step from 76800 to 77824 rows is refused.
  int Grow() {
    const size_t rows = size_t(lines_) + 1024;
    if (int64_t(rows) * rowWidth_ > kMaxPageBitmapBytes) return ecOutOfMemory;
    try {
      memory_.resize(rows * rowWidth_);
    } catch (const std::bad_alloc&) {
      memory_ = {};
      return ecOutOfMemory;
    }
    return ecOK;
  }

  uint8_t white_;
  int rowWidth_ = kStandardRowBytes;
  std::vector<uint8_t> memory_;
  int lines_ = 0;
  int usedWidth_ = 1;
};

}  // namespace

QImage TFaxBitmap::ToImage() const {
  if (IsEmpty()) return {};
  QImage image(width, height, QImage::Format_Mono);
  if (image.isNull()) return {};
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  // Entry 0 colours the 0 bits, so an inverted bitmap lists black first and the bits can be copied
  // unchanged.
  image.setColorTable({inverted ? black : white, inverted ? white : black});
  // QImage pads its lines to 4 bytes while the stride here is a multiple of 2, so the two lengths
  // can differ.
  const int bytes = std::min<int>(stride, image.bytesPerLine());
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bits.data() + size_t(y) * stride, bytes);
  return image;
}

TFaxBitmap StretchFaxBitmap(const TFaxBitmap& source, int width, int height) {
  TFaxBitmap result;
  if (width <= 0 || height <= 0 || source.IsEmpty()) return result;
  // Rounds up to whole 16-pixel units: 16 pixels take 2 bytes and 17 take 4.
  const int64_t stride = ((int64_t(width) + 15) / 16) * 2;
  if (stride * height > kMaxPageBitmapBytes) return result;
  result.width = width;
  result.height = height;
  result.stride = static_cast<int>(stride);
  result.inverted = source.inverted;
  result.bits.assign(size_t(stride) * height, source.inverted ? 0xFF : 0x00);
  const int sw = source.width, sh = source.height;
  std::vector<int> firstColumn(width + 1);
  // Column x covers the source from firstColumn[x] up to firstColumn[x + 1]. Going from 10 to 4
  // columns, the bounds are 0, 2, 5, 7 and 10, so column 1 gathers source columns 2 to 4.
  for (int x = 0; x <= width; ++x) firstColumn[x] = static_cast<int>(int64_t(x) * sw / width);
  std::vector<uint8_t> dark(sw);
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(int64_t(y) * sh / height);
    // At least one source row is used, so enlarging repeats rows instead of leaving gaps; x1 below
    // does the same for columns.
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t(y + 1) * sh / height));
    std::fill(dark.begin(), dark.end(), 0);
    for (int sy = y0; sy < y1; ++sy)
      for (int sx = 0; sx < sw; ++sx) dark[sx] |= source.IsBlack(sx, sy);
    uint8_t* row = result.bits.data() + size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int x0 = firstColumn[x];
      const int x1 = std::max(x0 + 1, firstColumn[x + 1]);
      if (std::any_of(dark.begin() + x0, dark.begin() + x1, [](uint8_t d) { return d != 0; }))
        row[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));  // white to black
    }
  }
  return result;
}

int UnpCreate(std::unique_ptr<TUnpackRecord>& unp, QObject* owner, TUnpOutputLineProc outputLine) {
  try {
    unp = std::make_unique<TUnpackRecord>();
    // Building both trees here turns a lack of memory into an error code now, instead of an
    // exception in the middle of a page.
    Tree(false);
    Tree(true);
  } catch (const std::bad_alloc&) {
    unp.reset();
    return ecOutOfMemory;
  }
  unp->owner = owner;
  unp->outputLine = std::move(outputLine);
  return ecOK;
}

void UnpFree(std::unique_ptr<TUnpackRecord>& unp) { unp.reset(); }

void UnpSetFlags(TUnpackRecord& unp, uint16_t bits) {
  const uint16_t scaling = ufDoubleHeight | ufHalfWidth;
  if ((bits & scaling) == scaling) return;
  if (bits & scaling) unp.flags &= ~scaling;
  unp.flags |= bits;
}

void UnpClearFlags(TUnpackRecord& unp, uint16_t bits) { unp.flags &= ~bits; }

void UnpSetStatusProc(TUnpackRecord& unp, TUnpStatusProc proc) { unp.status = std::move(proc); }

int UnpSetWhitespace(TUnpackRecord& unp, uint32_t from, uint32_t to) {
  if (from < to || (from == 0 && to != 0)) return ecBadArgument;
  unp.whitespaceFrom = from;
  unp.whitespaceTo = to;
  return ecOK;
}

// The factors are just stored; UnpPageToBitmap applies them, and rows passed to an output line
// procedure are not scaled by them.
void UnpSetScaling(TUnpackRecord& unp, uint32_t horizMult, uint32_t horizDiv, uint32_t vertMult, uint32_t vertDiv) {
  unp.horizMult = horizMult;
  unp.horizDiv = horizDiv;
  unp.vertMult = vertMult;
  unp.vertDiv = vertDiv;
}

int UnpReadFileHeader(TUnpackRecord& unp, const QString& fileName, TKfxFileHeader* header) {
  TFaxInputFile file;
  const int rc = OpenKfx(file, fileName, &unp.fileHeader);
  if (rc == ecOK && header) *header = unp.fileHeader;
  return rc;
}

int UnpReadPageHeader(TUnpackRecord& unp, const QString& fileName, int page, TKfxPageHeader* header) {
  TFaxInputFile file;
  int64_t dataStart = 0;
  const int rc = OpenPage(unp, file, fileName, page, &dataStart);
  if (rc == ecOK && header) *header = unp.pageHeader;
  return rc;
}

// Clears the row state left by an earlier page, then makes the starting call, the row calls and
// the ending call in that order. The starting call waits until the header is read, because the
// receiver may look at it, as TBitmapBuilder does. An error skips the ending call, but an abort
// does not. badCodes is not reset, so it adds up over the pages of one record.
int UnpUnpackPage(TUnpackRecord& unp, const QString& fileName, int page) {
  unp.pendingBlankRows = 0;
  unp.rowsEmitted = 0;
  unp.row.fill(0);
  unp.rowBytePos = 0;
  unp.rowBitPos = 0;
  unp.pageNumber = page;
  TFaxInputFile file;
  int64_t dataStart = 0;
  if (const int rc = OpenPage(unp, file, fileName, page, &dataStart); rc != ecOK) return rc;
  if (const int rc = file.Seek(dataStart); rc != ecOK) return rc;
  unp.bytesToUnpack = unp.pageHeader.pageDataLength;
  unp.bytesUnpacked = 0;
  if (unp.outputLine) {
    if (const int rc = unp.outputLine(unp, ulStarting, unp.row.data(), page, 0); rc < 0) return rc;
  }
  TPageDecoder decoder(unp, file, fileName);
  if (const int rc = decoder.Run(); rc != ecOK) return rc;
  if (unp.outputLine) {
    // The length is above 0 when the data stopped inside a row; the receiver then gets that
    // unfinished row here.
    if (const int rc = unp.outputLine(unp, ulEnding, unp.row.data(), page, unp.rowBytePos); rc < 0) return rc;
  }
  return file.Close();
}

int UnpPageToBitmap(TUnpackRecord& unp, const QString& fileName, int page, bool invert, TFaxBitmap* bitmap) {
  *bitmap = {};
  TBitmapBuilder builder(invert);
  TUnpOutputLineProc saved = std::move(unp.outputLine);
  // std::ref makes the record call this very builder; a plain copy would collect the rows and
  // leave Finish with none.
  unp.outputLine = std::ref(builder);
  unp.invert = invert;
  const int rc = UnpUnpackPage(unp, fileName, page);
  // Restored before the result is checked, so a failed page also leaves the caller's procedure in
  // place.
  unp.outputLine = std::move(saved);
  unp.invert = false;
  if (rc != ecOK) return rc;
  TFaxBitmap page1 = builder.Finish(invert);
  if (page1.IsEmpty() || (unp.horizMult == unp.horizDiv && unp.vertMult == unp.vertDiv)) {
    *bitmap = std::move(page1);
    return ecOK;
  }
  // A divisor of 0 counts as 1. The sums are done in 64 bits and checked before they are narrowed:
  // 1728 pixels at 1/2 give 864.
  const int64_t width = int64_t(page1.width) * unp.horizMult / std::max(1u, unp.horizDiv);
  const int64_t height = int64_t(page1.height) * unp.vertMult / std::max(1u, unp.vertDiv);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return ecCantMakeBitmap;
  TFaxBitmap scaled = StretchFaxBitmap(page1, static_cast<int>(width), static_cast<int>(height));
  if (scaled.IsEmpty()) return ecCantMakeBitmap;
  *bitmap = std::move(scaled);
  return ecOK;
}

}  // namespace kw::fax
