#pragma once
// The installer library's exception families: install-run errors (EAI) and the library's own
// abnormal ends (archive, disk, system routine failures). Each carries only its message.

#include "platform/core/Exception.h"

namespace kw::installer {

class EAI : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// The user cancelled the installation.
class EAIUserAbort : public EAI {
 public:
  EAIUserAbort();
};

class ECustomBrackwellAbnormal : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class EBrackwellAbnormal : public ECustomBrackwellAbnormal {
 public:
  using ECustomBrackwellAbnormal::ECustomBrackwellAbnormal;
};

class EBrkwCompress : public EBrackwellAbnormal {
 public:
  using EBrackwellAbnormal::EBrackwellAbnormal;
};

class EbrcDiskFull : public EBrkwCompress {
 public:
  using EBrkwCompress::EBrkwCompress;
};

class EbrcAborted : public EBrkwCompress {
 public:
  using EBrkwCompress::EBrkwCompress;
};

class EAPIRoutines : public EBrackwellAbnormal {
 public:
  using EBrackwellAbnormal::EBrackwellAbnormal;
};

}  // namespace kw::installer
