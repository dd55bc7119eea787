#pragma once
// TFxFaxUnpacker: the component that reads KFX files for the fax printer. It keeps the unpacking
// settings, makes a fresh engine record for every call and raises the exception class of any
// error code.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "fax/FaxUnpack.h"

namespace kw::fax {

enum TUnpackerOption : uint16_t { uoYield = 1, uoAbort = 2 };
using TUnpackerOptions = uint16_t;  // TUnpackerOption bits
enum TAutoScaleMode { asNone, asDoubleHeight, asHalfWidth };

class TFxCustomFaxUnpacker : public QObject {
  Q_OBJECT

 public:
  using TUnpackOutputLineEvent = std::function<void(TFxCustomFaxUnpacker* Sender, bool Starting, bool Ending,
                                                    const uint8_t* Data, int Len, int PageNum)>;
  using TUnpackStatusEvent = std::function<void(TFxCustomFaxUnpacker* Sender, const QString& FName, int PageNum,
                                                int BytesUnpacked, int BytesToUnpack)>;

  explicit TFxCustomFaxUnpacker(QObject* owner = nullptr);
  ~TFxCustomFaxUnpacker() override;

  // PageCount of InFileName; 0 when its file header cannot be read.
  int NumberOfPages();
  // Resolution and width of page 1; errors are raised.
  bool FirstPageIsFine();
  bool FirstPageIsWide();
  // Page `page` (1-based) as an inverted bitmap (1 = white), scaled when Scaling is on; an empty
  // bitmap for a page without rows. Errors are raised.
  TFaxBitmap PageToBitmap(int page);
  // Every row of page `page` through OnOutputLine; errors are raised.
  void UnpackPage(int page);

  TUnpackerOptions Options() const { return options_; }
  // uoAbort asks a running unpack to stop after its current byte.
  void SetOptions(TUnpackerOptions options);
  bool WhitespaceCompression() const { return whitespaceCompression_; }
  void SetWhitespaceCompression(bool on) { whitespaceCompression_ = on; }
  uint32_t WhitespaceFrom() const { return whitespaceFrom_; }
  void SetWhitespaceFrom(uint32_t rows) { whitespaceFrom_ = rows; }
  uint32_t WhitespaceTo() const { return whitespaceTo_; }
  void SetWhitespaceTo(uint32_t rows) { whitespaceTo_ = rows; }
  bool Scaling() const { return scaling_; }
  void SetScaling(bool on) { scaling_ = on; }
  // The factors ignore 0.
  uint32_t HorizMult() const { return horizMult_; }
  void SetHorizMult(uint32_t value) { SetFactor(horizMult_, value); }
  uint32_t HorizDiv() const { return horizDiv_; }
  void SetHorizDiv(uint32_t value) { SetFactor(horizDiv_, value); }
  uint32_t VertMult() const { return vertMult_; }
  void SetVertMult(uint32_t value) { SetFactor(vertMult_, value); }
  uint32_t VertDiv() const { return vertDiv_; }
  void SetVertDiv(uint32_t value) { SetFactor(vertDiv_, value); }
  TAutoScaleMode AutoScaleMode() const { return autoScaleMode_; }
  void SetAutoScaleMode(TAutoScaleMode mode) { autoScaleMode_ = mode; }
  QString InFileName() const { return inFileName_; }
  // A new name (compared as the file system does) also sets OutFileName: the name without its extension.
  void SetInFileName(const QString& name);
  QString OutFileName() const { return outFileName_; }
  void SetOutFileName(const QString& name) { outFileName_ = name; }

  TUnpackOutputLineEvent OnOutputLine;
  TUnpackStatusEvent OnStatus;

 protected:
  virtual void DoOutputLine(bool starting, bool ending, const uint8_t* data, int len, int pageNum);
  virtual void DoStatus(const QString& fileName, int pageNum, int bytesUnpacked, int bytesToUnpack);

 private:
  static void SetFactor(uint32_t& factor, uint32_t value) {
    if (value != 0) factor = value;
  }
  TUnpackRecord& PrepareRecord();
  TKfxPageHeader FirstPageHeader();

  TUnpackerOptions options_ = uoYield;
  bool whitespaceCompression_ = false;
  uint32_t whitespaceFrom_ = 0;
  uint32_t whitespaceTo_ = 0;
  bool scaling_ = false;
  uint32_t horizMult_ = 1, horizDiv_ = 1, vertMult_ = 1, vertDiv_ = 1;
  TAutoScaleMode autoScaleMode_ = asDoubleHeight;
  QString inFileName_;
  QString outFileName_;
  std::unique_ptr<TUnpackRecord> record_;  // the last call's, kept until the next one
};

class TFxFaxUnpacker : public TFxCustomFaxUnpacker {
  Q_OBJECT

 public:
  using TFxCustomFaxUnpacker::TFxCustomFaxUnpacker;
};

}  // namespace kw::fax
