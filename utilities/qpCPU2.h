#pragma once
// Identification of the processor: its maker, a model name, the number of processors, the MMX and
// OverDrive flags and the clock speed as measured from the time-stamp counter. On x86 processors
// the facts come from the identification instruction (CPUID).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

namespace kw::utilities {

// The raw answers of the identification instruction.
struct TCpuidRegisters {
  bool Supported = false;                            // the ID flag (bit 21) of the flags register could be toggled
  QByteArray VendorID;                               // the 12 characters of leaf 0: EBX, EDX, ECX
  std::uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;  // leaf 1
  QString Brand;  // the name in leaves 0x80000002 to 0x80000004, trimmed; empty without one
};

// This processor's answers; Supported is false where there is no identification instruction.
TCpuidRegisters ReadCpuid();

// The facts read from the registers.
class TqpCPU_Info {
 public:
  explicit TqpCPU_Info(const TCpuidRegisters& registers);

  bool Supports_CPUID() const { return registers_.Supported; }
  // The family and model as the maker documents them: the extended family counts from family 15,
  // the extended model from family 6, so a recent processor is never taken for an old one.
  int cpuFamily() const { return family_; }
  int cpuModel() const { return model_; }
  int cpuStepping() const { return int(registers_.Eax & 0xF); }
  int cpuType() const { return int((registers_.Eax >> 12) & 0x3); }  // 1: an OverDrive processor
  std::int64_t RawSpeed() const { return rawSpeed_; }                // MHz, 0 until measured
  // The leaf 0 identification, or "Unknown" without the instruction.
  QString VendorID() const;
  std::uint32_t Features() const { return registers_.Edx; }  // the feature flags of leaf 1
  QString Brand() const { return registers_.Brand; }

 private:
  friend class TqpCPU;
  TCpuidRegisters registers_;
  int family_ = 0;
  int model_ = 0;
  std::int64_t rawSpeed_ = 0;
};

class TqpCPU {
 public:
  // This computer's processors.
  TqpCPU();
  // Processors answering `registers`, `processors` of them.
  TqpCPU(const TCpuidRegisters& registers, int processors);

  QString About() const { return {}; }
  int Count() const { return count_; }
  QString CPU() const { return cpu_; }
  QString Fullname() const { return fullname_; }
  bool MMX() const { return mmx_; }
  bool OverDrive() const { return overDrive_; }
  // The measured clock speed in MHz; 0 until measured or where it cannot be measured.
  int Speed() const { return speed_; }
  QString Vendor() const { return vendor_; }
  const TqpCPU_Info& qpCPUInfo() const { return info_; }

  // Counts time-stamp cycles over `milliseconds` of busy waiting. A processor without a time-stamp
  // counter leaves the speed at 0, and so does a measurement ended early by `stop`.
  void MeasureSpeed(int milliseconds = 1000, const std::atomic<bool>* stop = nullptr);

 private:
  void UseSystemInfo(int processors);
  void IdentifyVendor();
  // The model's name from the maker's family and model; false for one the table does not know.
  bool NameModel();

  TqpCPU_Info info_;
  int vendorIndex_ = -1;  // row of the vendor table, -1 for a maker it does not list
  int count_ = 0;
  QString cpu_;
  QString fullname_;
  QString vendor_;
  bool mmx_ = false;
  bool overDrive_ = false;
  int speed_ = 0;
};

}  // namespace kw::utilities
