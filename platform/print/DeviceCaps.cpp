/*
 * Gathers a device's measures by kind: a metafile hands back its stored reference, a paged device
 * is measured from its page layout, and anything else from its plain width and height;
 * GetDeviceCaps builds the whole set and picks one field.
 */
#include "platform/print/DeviceCaps.h"

#include "platform/print/Metafile.h"

#include <QPagedPaintDevice>

namespace kw::print {

TDeviceCaps DeviceCaps(const QPaintDevice& device) {
  // Tested first, since the general path below would lose the reference's sheet and offsets.
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&device)) return metafile->Reference();
  TDeviceCaps caps;
  caps.logPixelsX = device.logicalDpiX();
  caps.logPixelsY = device.logicalDpiY();
  if (const auto* sheet = dynamic_cast<const QPagedPaintDevice*>(&device)) {
    const QRect paper = sheet->pageLayout().fullRectPixels(caps.logPixelsX);
    const QRect printable = sheet->pageLayout().paintRectPixels(caps.logPixelsX);
    caps.horzRes = printable.width();
    caps.vertRes = printable.height();
    caps.physicalWidth = paper.width();
    caps.physicalHeight = paper.height();
    // A quarter-inch left margin at 600 pixels per inch gives 150.
    caps.physicalOffsetX = printable.left() - paper.left();
    caps.physicalOffsetY = printable.top() - paper.top();
    return caps;
  }
  // The physical fields stay 0 here, which TMetafile::metric takes as having no sheet.
  caps.horzRes = device.width();
  caps.vertRes = device.height();
  return caps;
}

int GetDeviceCaps(const QPaintDevice& device, TDeviceCap cap) {
  const TDeviceCaps caps = DeviceCaps(device);
  switch (cap) {
    case LOGPIXELSX: return caps.logPixelsX;
    case LOGPIXELSY: return caps.logPixelsY;
    case HORZRES: return caps.horzRes;
    case VERTRES: return caps.vertRes;
    case PHYSICALWIDTH: return caps.physicalWidth;
    case PHYSICALHEIGHT: return caps.physicalHeight;
    case PHYSICALOFFSETX: return caps.physicalOffsetX;
    case PHYSICALOFFSETY: return caps.physicalOffsetY;
  }
  return 0;
}

}  // namespace kw::print
