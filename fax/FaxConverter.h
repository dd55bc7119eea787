#pragma once
// TFxFaxConverter: the component through which the program converts documents to KFX files. It
// keeps the conversion settings, builds a converter record with the right source for each
// conversion and raises the exception class of any error code.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "fax/FaxCvt.h"

namespace kw::fax {

enum TFaxInputDocumentType { idNone, idText, idTiff, idPcx, idDcx, idBmp, idBitmap, idUser };
enum TFaxResolution { frNormal, frHigh };
enum TFaxWidth { fwNormal, fwWide };
enum TFaxFont { ffStandard, ffSmall };
using TFaxCvtOptionSet = uint16_t;  // TFaxCvtOptions bits

class TFxCustomFaxConverter : public QObject {
  Q_OBJECT

 public:
  // The converter's own status event; the fax components declare another type of this name.
  using TFaxStatusEvent = std::function<void(TFxCustomFaxConverter* F, bool Starting, bool Ending, int PagesConverted,
                                             int LinesConverted, int BytesConverted, int BytesToConvert, bool& Abort)>;
  using TFaxOutputLineEvent =
      std::function<void(TFxCustomFaxConverter* F, const uint8_t* Data, int Len, bool EndOfPage, bool MorePages)>;
  using TFaxOpenFileEvent = std::function<void(TFxCustomFaxConverter* F, const QString& FName)>;
  using TFaxCloseFileEvent = std::function<void(TFxCustomFaxConverter* F)>;
  // Data is the 4096-byte raster to fill (cleared to white); the handler sets Len, EndOfPage, MorePages.
  using TFaxReadLineEvent =
      std::function<void(TFxCustomFaxConverter* F, uint8_t* Data, int& Len, bool& EndOfPage, bool& MorePages)>;

  explicit TFxCustomFaxConverter(QObject* owner = nullptr);
  ~TFxCustomFaxConverter() override;

  // Converts DocumentFile into the KFX file OutFileName. Raises EBadArgument for idNone and idBitmap,
  // and the exception class of any error; a failed conversion leaves no new KFX file behind.
  void ConvertToFile();

  TFaxInputDocumentType InputDocumentType() const { return inputDocumentType_; }
  void SetInputDocumentType(TFaxInputDocumentType type) { inputDocumentType_ = type; }
  TFaxCvtOptionSet Options() const { return options_; }
  // coYieldOften brings coYield with it.
  void SetOptions(TFaxCvtOptionSet options);
  TFaxResolution Resolution() const { return resolution_; }
  void SetResolution(TFaxResolution resolution) { resolution_ = resolution; }
  TFaxWidth Width() const { return width_; }
  void SetWidth(TFaxWidth width) { width_ = width; }
  uint32_t TopMargin() const { return topMargin_; }
  void SetTopMargin(uint32_t rows) { topMargin_ = rows; }
  uint32_t LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(uint32_t pixels) { leftMargin_ = pixels; }
  uint32_t LinesPerPage() const { return linesPerPage_; }
  void SetLinesPerPage(uint32_t lines) { linesPerPage_ = lines; }
  uint32_t TabStop() const { return tabStop_; }
  void SetTabStop(uint32_t columns) { tabStop_ = columns; }
  // Kept with the settings; the glyphs always come from the program's font resource.
  QString FontFile() const { return fontFile_; }
  void SetFontFile(const QString& name) { fontFile_ = name; }
  TFaxFont FontType() const { return fontType_; }
  void SetFontType(TFaxFont font) { fontType_ = font; }
  QString DocumentFile() const { return documentFile_; }
  // A new document also names the KFX file: same folder and base name, extension ".KFX".
  void SetDocumentFile(const QString& name);
  QString OutFileName() const { return outFileName_; }
  void SetOutFileName(const QString& name) { outFileName_ = name; }
  QString DefUserExtension() const { return defUserExtension_; }
  void SetDefUserExtension(const QString& extension) { defUserExtension_ = extension; }

  TFaxStatusEvent OnStatus;
  TFaxOutputLineEvent OnOutputLine;  // declared for the settings; no conversion raises it
  TFaxOpenFileEvent OnOpenUserFile;
  TFaxCloseFileEvent OnCloseUserFile;
  TFaxReadLineEvent OnReadUserLine;

 protected:
  // Progress: raises OnStatus; answers the handler's Abort (false without a handler).
  virtual bool DoStatus(bool starting, bool ending);
  virtual void DoOutputLine(const uint8_t* data, int len, bool endOfPage, bool morePages);
  virtual void DoOpenUserFile(const QString& fileName);
  virtual void DoCloseUserFile();

 private:
  class TUserSource;
  void PrepareRecord();

  TFaxInputDocumentType inputDocumentType_ = idNone;
  TFaxCvtOptionSet options_ = coDoubleWidth | coCenterImage | coYield;
  TFaxResolution resolution_ = frNormal;
  TFaxWidth width_ = fwNormal;
  uint32_t topMargin_ = 0;
  uint32_t leftMargin_ = 50;
  uint32_t linesPerPage_ = 60;
  uint32_t tabStop_ = 4;
  QString fontFile_ = QStringLiteral("KWFAX.FNT");
  TFaxFont fontType_ = ffStandard;
  QString documentFile_;
  QString outFileName_;
  QString defUserExtension_;
  std::unique_ptr<TConverterRecord> record_;  // the last conversion's, kept until the next one
};

class TFxFaxConverter : public TFxCustomFaxConverter {
  Q_OBJECT

 public:
  using TFxCustomFaxConverter::TFxCustomFaxConverter;
};

}  // namespace kw::fax
