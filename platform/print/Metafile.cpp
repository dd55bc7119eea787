/*
 * Answers Qt's size and resolution queries from the stored reference instead of from the picture's
 * own contents.
 */
#include "platform/print/Metafile.h"

namespace kw::print {

TMetafile::TMetafile(const TDeviceCaps& reference) : FReference(reference) {}

int TMetafile::metric(PaintDeviceMetric metric) const {
  // The whole sheet wins; a reference without one, such as a screen's, falls back to horzRes.
  const int width = FReference.physicalWidth > 0 ? FReference.physicalWidth : FReference.horzRes;
  const int height = FReference.physicalHeight > 0 ? FReference.physicalHeight : FReference.vertRes;
  switch (metric) {
    case PdmWidth: return width;
    case PdmHeight: return height;
    // 5100 pixels at 600 per inch give 215.9, rounded to 216 mm.
    case PdmWidthMM: return qRound(width * 25.4 / FReference.logPixelsX);
    case PdmHeightMM: return qRound(height * 25.4 / FReference.logPixelsY);
    case PdmDpiX:
    case PdmPhysicalDpiX: return FReference.logPixelsX;
    case PdmDpiY:
    case PdmPhysicalDpiY: return FReference.logPixelsY;
    default: return QPicture::metric(metric);
  }
}

}  // namespace kw::print
