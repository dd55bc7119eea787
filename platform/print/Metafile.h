#pragma once
// A recorded page: a picture that reports the resolution and sheet of the device it was made
// against, so fonts and lengths drawn into it are measured as on that device.

#include "platform/print/DeviceCaps.h"

#include <QPainter>
#include <QPicture>

namespace kw::print {

class TMetafile : public QPicture {
 public:
  explicit TMetafile(const TDeviceCaps& reference);
  const TDeviceCaps& Reference() const { return FReference; }

  // Draws the page with its origin at `at` (target device pixels), one reference pixel becoming
  // (target resolution / reference resolution) target pixels. Plain drawPicture would scale it as
  // if it were recorded at the screen's resolution.
  void Play(QPainter& painter, const QPointF& at) const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  TDeviceCaps FReference;
};

}  // namespace kw::print
