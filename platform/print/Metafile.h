#pragma once
// A recorded page: a picture that reports the resolution and sheet of the device it was made
// against, so fonts and lengths drawn into it are measured as on that device.

#include "platform/print/DeviceCaps.h"

#include <QPicture>

namespace kw::print {

class TMetafile : public QPicture {
 public:
  explicit TMetafile(const TDeviceCaps& reference);
  const TDeviceCaps& Reference() const { return FReference; }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  TDeviceCaps FReference;
};

}  // namespace kw::print
