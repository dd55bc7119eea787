/*
 * Turns the component's settings into a converter record and runs the conversion engine on it.
 * ConvertToFile rejects the unsupported types, PrepareRecord builds the record with its source and
 * applies the settings, and the engine then calls back while it works: progress through DoStatus,
 * and the open, read and close of a user document through TUserSource. DoStatus reads its figures
 * from record_, so the record has to stay in place while a conversion runs. Error codes become
 * exceptions on the way out.
 */
#include "fax/FaxConverter.h"

#include <exception>

#include "fax/FaxErrors.h"
#include "fax/FaxImageSources.h"
#include "fax/FaxTextSource.h"

namespace kw::fax {

// Rows supplied by the program through the component's events; an exception of a handler
// becomes the conversion's error code.
class TFxCustomFaxConverter::TUserSource : public TFaxSource {
 public:
  explicit TUserSource(TFxCustomFaxConverter& owner) : owner_(owner) {}

  int OpenFile(TConverterRecord&, const QString& fileName) override {
    return Guarded([&] { owner_.DoOpenUserFile(fileName); });
  }

  // Without a handler the preset values end the document at once, as one page without raster rows.
  int ReadLine(TConverterRecord&, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    length = 0;
    morePages = false;
    endOfPage = true;
    if (!owner_.OnReadUserLine) return ecOK;
    return Guarded([&] {
      // With a handler the presets turn round: one that just fills the raster carries on with the
      // next row. To finish, it has to set EndOfPage, and clear MorePages on the last page.
      endOfPage = false;
      morePages = true;
      owner_.OnReadUserLine(&owner_, raster, length, endOfPage, morePages);
    });
  }

  int CloseFile(TConverterRecord&) override {
    return Guarded([&] { owner_.DoCloseUserFile(); });
  }

 private:
  template <typename F>
  static int Guarded(F&& handler) {
    try {
      handler();
      return ecOK;
    } catch (...) {
      return CodeOfException(std::current_exception());
    }
  }

  TFxCustomFaxConverter& owner_;
};

TFxCustomFaxConverter::TFxCustomFaxConverter(QObject* owner) : QObject(owner) {}

TFxCustomFaxConverter::~TFxCustomFaxConverter() = default;

void TFxCustomFaxConverter::SetOptions(TFaxCvtOptionSet options) {
  // The engine tests both bits together, so 16 alone would have no effect; here 16 becomes 24.
  if (options & coYieldOften) options |= coYield;
  options_ = options;
}

void TFxCustomFaxConverter::SetDocumentFile(const QString& name) {
  // Setting the same name again keeps an output name chosen through SetOutFileName; a different
  // name overwrites it, so the document has to be set first.
  if (name == documentFile_) return;
  documentFile_ = name;
  outFileName_ = ReplaceExtension(name, QStringLiteral("KFX"));
}

bool TFxCustomFaxConverter::DoStatus(bool starting, bool ending) {
  bool abort = false;
  if (OnStatus)
    OnStatus(this, starting, ending, record_->currentPage, record_->currentLine, static_cast<int>(record_->bytesRead),
             static_cast<int>(record_->bytesToRead), abort);
  return abort;
}

void TFxCustomFaxConverter::DoOutputLine(const uint8_t* data, int len, bool endOfPage, bool morePages) {
  if (OnOutputLine) OnOutputLine(this, data, len, endOfPage, morePages);
}

void TFxCustomFaxConverter::DoOpenUserFile(const QString& fileName) {
  if (OnOpenUserFile) OnOpenUserFile(this, fileName);
}

void TFxCustomFaxConverter::DoCloseUserFile() {
  if (OnCloseUserFile) OnCloseUserFile(this);
}

void TFxCustomFaxConverter::PrepareRecord() {
  record_.reset();
  switch (inputDocumentType_) {
    case idText:
      CheckFaxError(TextCvtCreate(record_));
      break;
    case idUser:
      CheckFaxError(CvtCreate(record_, std::make_unique<TUserSource>(*this), defUserExtension_));
      break;
    case idTiff:
      CheckFaxError(TiffCvtCreate(record_));
      break;
    case idPcx:
      CheckFaxError(PcxCvtCreate(record_));
      break;
    case idDcx:
      CheckFaxError(DcxCvtCreate(record_));
      break;
    case idBmp:
      CheckFaxError(BmpCvtCreate(record_));
      break;
    default:
      throw EBadArgument();
  }
  TConverterRecord& cvt = *record_;
  cvt.owner = this;
  // CvtSetFlags ORs bits in, and a new record starts with some set; without the clearing, an
  // option switched off here would stay on.
  CvtClearFlags(cvt, 0xFFFF);
  CvtSetFlags(cvt, options_);
  // Limited while still unsigned, since a huge value would turn negative as an int.
  CvtSetMargins(cvt, static_cast<int>(std::min<uint32_t>(leftMargin_, kWideWidth)),
                static_cast<int>(std::min<uint32_t>(topMargin_, 0xFFFF)));
  CvtSetResolution(cvt, resolution_ == frHigh);
  CvtSetWidth(cvt, width_ == fwWide ? 2 : 1);
  CvtSetStationId(cvt, {});
  CvtSetStatusProc(cvt, [this](TConverterRecord&, bool starting, bool ending) { return DoStatus(starting, ending); });
  if (inputDocumentType_ != idText) return;
  CheckFaxError(TextCvtSetTabStop(cvt, static_cast<int>(std::min<uint32_t>(tabStop_, kMaxTextLine))));
  CheckFaxError(TextCvtSetLinesPerPage(cvt, static_cast<int>(std::min<uint32_t>(linesPerPage_, 0xFFFF))));
  CheckFaxError(CvtLoadFont(cvt, fontFile_, fontType_ == ffStandard ? kStandardFontCell : kSmallFontCell,
                            resolution_ == frHigh));
}

void TFxCustomFaxConverter::ConvertToFile() {
  // Checked before PrepareRecord, which drops the previous record as its first step.
  if (inputDocumentType_ == idNone || inputDocumentType_ == idBitmap) throw EBadArgument();
  PrepareRecord();
  CheckFaxError(CvtConvertToFile(*record_, documentFile_, outFileName_));
}

}  // namespace kw::fax
