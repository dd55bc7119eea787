#pragma once
// What a drawing device tells about itself: resolution, printable area, the whole sheet and where
// the printable area sits on it. Printers report their sheet; screens and images report a sheet of 0.

class QPaintDevice;

namespace kw::print {

struct TDeviceCaps {
  int logPixelsX = 96;       // pixels per inch across
  int logPixelsY = 96;       // pixels per inch down
  int horzRes = 0;           // printable width in pixels
  int vertRes = 0;           // printable height in pixels
  int physicalWidth = 0;     // whole sheet in pixels (0 for a screen)
  int physicalHeight = 0;
  int physicalOffsetX = 0;   // printable area's corner from the sheet's corner, in pixels
  int physicalOffsetY = 0;
};

enum TDeviceCap { LOGPIXELSX, LOGPIXELSY, HORZRES, VERTRES, PHYSICALWIDTH, PHYSICALHEIGHT,
                  PHYSICALOFFSETX, PHYSICALOFFSETY };

// The capabilities of a printer, a metafile (those of its reference device) or any other device.
TDeviceCaps DeviceCaps(const QPaintDevice& device);
int GetDeviceCaps(const QPaintDevice& device, TDeviceCap cap);

}  // namespace kw::print
