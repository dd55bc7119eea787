/*
 * Wraps the unpacking engine in a component that holds the settings and raises error codes as
 * exceptions. The reading methods go through PrepareRecord, which replaces the engine record with
 * a new one built from the current settings, so changed settings generally take effect at the next
 * call. Rows and progress come back through the two Do methods to the events. A handler must not
 * start another read on the same object, because that would free the record still in use.
 */
#include "fax/FaxUnpacker.h"

#include <QFileInfo>
#include <exception>

#include "fax/FaxErrors.h"
#include "platform/files/FileNames.h"

namespace kw::fax {

TFxCustomFaxUnpacker::TFxCustomFaxUnpacker(QObject* owner) : QObject(owner) {}

TFxCustomFaxUnpacker::~TFxCustomFaxUnpacker() = default;

void TFxCustomFaxUnpacker::SetOptions(TUnpackerOptions options) {
  options_ = options;
  if (!record_) return;
  if (options & uoYield)
    UnpSetFlags(*record_, ufYield);
  else
    UnpClearFlags(*record_, ufYield);
  // The abort bit is set on the current record and not taken back here. PrepareRecord does not
  // copy it, so the next call starts without it.
  if (options & uoAbort) UnpSetFlags(*record_, ufAbort);
}

void TFxCustomFaxUnpacker::SetInFileName(const QString& name) {
  // Returning early keeps an output name that was set by hand.
  if (kw::files::SameFileName(name, inFileName_)) return;
  inFileName_ = name;
  const QFileInfo info(name);
  const QString base = info.fileName();
  // Searching the bare file name keeps a dot in a folder name from counting: "in.box/page.kfx"
  // gives "in.box/page", and "in.box/page" stays as it is.
  const qsizetype dot = base.lastIndexOf(u'.');
  outFileName_ = dot < 0 ? name : name.left(name.size() - (base.size() - dot));
}

void TFxCustomFaxUnpacker::DoOutputLine(bool starting, bool ending, const uint8_t* data, int len, int pageNum) {
  if (OnOutputLine) OnOutputLine(this, starting, ending, data, len, pageNum);
}

void TFxCustomFaxUnpacker::DoStatus(const QString& fileName, int pageNum, int bytesUnpacked, int bytesToUnpack) {
  if (OnStatus) OnStatus(this, fileName, pageNum, bytesUnpacked, bytesToUnpack);
}

TUnpackRecord& TFxCustomFaxUnpacker::PrepareRecord() {
  record_.reset();
  const auto outputLine = [this](TUnpackRecord&, int flags, const uint8_t* data, int page, int length) {
    try {
      DoOutputLine(flags == ulStarting, flags == ulEnding, data, length, page);
      return static_cast<int>(ecOK);
    } catch (...) {
      // An exception from a handler becomes the procedure's answer, so the engine can stop by its
      // normal error path and CheckFaxError can raise it afterwards.
      return CodeOfException(std::current_exception());
    }
  };
  CheckFaxError(UnpCreate(record_, this, outputLine));
  TUnpackRecord& unp = *record_;
  UnpSetStatusProc(unp, [this](TUnpackRecord&, const QString& fileName, int page, int64_t done, int64_t total) {
    DoStatus(fileName, page, static_cast<int>(done), static_cast<int>(total));
  });
  // A new record starts with yielding and double height on, so the flags are cleared before the
  // component's own settings go in.
  UnpClearFlags(unp, 0xFFFF);
  if (options_ & uoYield) UnpSetFlags(unp, ufYield);
  if (autoScaleMode_ == asDoubleHeight) UnpSetFlags(unp, ufDoubleHeight);
  if (autoScaleMode_ == asHalfWidth) UnpSetFlags(unp, ufHalfWidth);
  // The setters take any pair of values; a bad pair is raised here, and just when the compression
  // is on.
  if (whitespaceCompression_) CheckFaxError(UnpSetWhitespace(unp, whitespaceFrom_, whitespaceTo_));
  if (scaling_) UnpSetScaling(unp, horizMult_, horizDiv_, vertMult_, vertDiv_);
  return unp;
}

int TFxCustomFaxUnpacker::NumberOfPages() {
  TKfxFileHeader header;
  // A failed read gives 0, but an error from PrepareRecord is still raised.
  if (UnpReadFileHeader(PrepareRecord(), inFileName_, &header) != ecOK) return 0;
  return header.pageCount;
}

TKfxPageHeader TFxCustomFaxUnpacker::FirstPageHeader() {
  TKfxPageHeader header;
  CheckFaxError(UnpReadPageHeader(PrepareRecord(), inFileName_, 1, &header));
  return header;
}

bool TFxCustomFaxUnpacker::FirstPageIsFine() { return FirstPageHeader().pageFlags & pfHighResolution; }

bool TFxCustomFaxUnpacker::FirstPageIsWide() { return FirstPageHeader().pageFlags & pfWide; }

// The rows go to the engine's bitmap builder, so OnOutputLine is not called, while OnStatus still
// is.
TFaxBitmap TFxCustomFaxUnpacker::PageToBitmap(int page) {
  TFaxBitmap bitmap;
  CheckFaxError(UnpPageToBitmap(PrepareRecord(), inFileName_, page, true, &bitmap));
  return bitmap;
}

void TFxCustomFaxUnpacker::UnpackPage(int page) { CheckFaxError(UnpUnpackPage(PrepareRecord(), inFileName_, page)); }

}  // namespace kw::fax
