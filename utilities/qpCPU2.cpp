/*
 * Turns the answers of the CPUID instruction into a maker, a model name and feature flags, and
 * times the processor's cycle counter against the steady clock. ReadCpuid collects the registers,
 * TqpCPU_Info decodes family and model from them, and TqpCPU sets defaults first and then
 * overwrites them with what the maker's tables know. Speed is not part of construction: it stays 0
 * until MeasureSpeed has run to its end. Where CPUID is not compiled in or not supported, the
 * defaults stand.
 */
#include "utilities/qpCPU2.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KW_HAVE_CPUID 1
#endif

namespace kw::utilities {

namespace {

// The id is compared with the whole 12-character vendor string, so blanks in it count. The prefix
// ends in a blank because the model name is appended to it directly.
struct TVendorRow {
  const char* id;
  const char* vendor;
  const char* prefix;
};

constexpr std::array<TVendorRow, 6> Vendors{{
    {"GenuineIntel", "Intel Corporation", "Intel "},
    {"AuthenticAMD", "Advanced Micro Devices", "AMD "},
    {"CyrixInstead", "Cyrix Corporation", "Cyrix "},
    {"NexGenDriven", "NexGen Inc", "NexGen "},
    {"CentaurHauls", "IDT/Centaur", "IDT "},
    {"UMC UMC UMC ", "United Microelectronics Corporation", "UMC "},
}};

// The values are row numbers of Vendors: IdentifyVendor stores the row it found and NameModel
// switches on these names, so both lists must keep the same order.
enum TVendorIndex { Intel, AMD, Cyrix, NexGen, IDT, UMC };

// Bit masks for the EDX register of leaf 1, which Features() returns.
constexpr std::uint32_t TimeStampCounter = 1u << 4;
constexpr std::uint32_t MmxFlag = 1u << 23;

#ifdef KW_HAVE_CPUID
// A processor has CPUID if software can change bit 21 of the flags register. The bit is flipped,
// the register read back to see whether the change held, and the original flags are then restored.
bool IdFlagToggles() {
  constexpr unsigned long long idFlag = 1ull << 21;
  const unsigned long long before = __readeflags();
  __writeeflags(before ^ idFlag);
  const unsigned long long after = __readeflags();
  __writeeflags(before);
  return ((before ^ after) & idFlag) != 0;
}

// The counter and the clock read together: the counter between two clock readings, taken again
// when the thread was interrupted between them, and timed at their middle.
struct TStamp {
  unsigned long long cycles;
  std::chrono::steady_clock::time_point time;
};

// Makes up to 16 attempts and stops once the two clock readings lie no more than 20 microseconds
// apart; if none is that close, the narrowest attempt is returned.
TStamp Stamp() {
  using Clock = std::chrono::steady_clock;
  TStamp best{};
  // Starting from the largest duration lets the first attempt in and makes its result the one to
  // beat.
  Clock::duration widest = Clock::duration::max();
  for (int attempt = 0; attempt < 16 && widest > std::chrono::microseconds(20); ++attempt) {
    const Clock::time_point before = Clock::now();
    const unsigned long long cycles = __rdtsc();
    const Clock::time_point after = Clock::now();
    if (after - before < widest) {
      widest = after - before;
      // The middle halves the worst error: with readings at 100 and 110 microseconds the stamp
      // says 105, at most 5 away from the moment the counter was read.
      best = TStamp{cycles, before + (after - before) / 2};
    }
  }
  return best;
}

QString BrandString() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 answers with the highest extended leaf in EAX; the name needs all leaves up to
  // 0x80000004, so anything lower gives an empty string.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000004u) return {};
  // Three leaves of 16 bytes make 48; the 49th byte stays zero and ends the text even when the
  // name fills all the others.
  std::array<char, 49> text{};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __cpuid(0x80000002u + leaf, a, b, c, d);
    const unsigned words[] = {a, b, c, d};
    std::memcpy(text.data() + leaf * 16, words, 16);
  }
  return QString::fromLatin1(text.data()).trimmed();
}
#endif

}  // namespace

TCpuidRegisters ReadCpuid() {
  TCpuidRegisters registers;
#ifdef KW_HAVE_CPUID
  // This check must come before the first CPUID, which is an invalid instruction on a processor
  // without it.
  if (!IdFlagToggles()) return registers;
  registers.Supported = true;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  // The vendor string lies in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". It has no
  // terminating zero, hence the explicit length of 12 below.
  const unsigned words[] = {b, d, c};
  registers.VendorID = QByteArray(reinterpret_cast<const char*>(words), 12);
  // Leaf 0 returns the highest basic leaf in EAX. Without leaf 1 the four registers stay 0, and so
  // do family, model and features.
  if (a >= 1) {
    __cpuid(1, a, b, c, d);
    registers.Eax = a;
    registers.Ebx = b;
    registers.Ecx = c;
    registers.Edx = d;
  }
  registers.Brand = BrandString();
#endif
  return registers;
}

TqpCPU_Info::TqpCPU_Info(const TCpuidRegisters& registers) : registers_(registers) {
  if (!registers_.Supported) {
    // Clears whatever else the caller filled in, so the accessors give zeros and an empty brand
    // when CPUID is unsupported.
    registers_ = TCpuidRegisters{};
    return;
  }
  // Example: EAX 0x000906EA has family 6, base model 14 and extended model 9, which gives model 14
  // + 9 * 16 = 158. EAX 0x00800F11 has base family 15 and extended family 8, which gives family
  // 23.
  const int family = int((registers_.Eax >> 8) & 0xF);
  const int model = int((registers_.Eax >> 4) & 0xF);
  family_ = family == 15 ? family + int((registers_.Eax >> 20) & 0xFF) : family;
  model_ = family >= 6 ? model + int(((registers_.Eax >> 16) & 0xF) << 4) : model;
}

QString TqpCPU_Info::VendorID() const {
  return registers_.Supported ? QString::fromLatin1(registers_.VendorID) : QStringLiteral("Unknown");
}

// sysconf returns -1 when it cannot tell the number; UseSystemInfo raises anything below 1 to 1.
TqpCPU::TqpCPU() : TqpCPU(ReadCpuid(), int(sysconf(_SC_NPROCESSORS_ONLN))) {}

TqpCPU::TqpCPU(const TCpuidRegisters& registers, int processors) : info_(registers) {
  // The defaults have to be set first: this call resets the names and flags that the next two
  // statements fill in.
  UseSystemInfo(processors);
  if (info_.Supports_CPUID()) IdentifyVendor();
  mmx_ = info_.Supports_CPUID() && (info_.Features() & MmxFlag) != 0;
}

void TqpCPU::UseSystemInfo(int processors) {
  count_ = std::max(processors, 1);
  // The name the processor gives itself is the one the system shows for it.
  cpu_ = info_.Brand();
  fullname_ = cpu_ + QStringLiteral(" class processor");
  vendor_ = QStringLiteral("Vendor Unknown");
  mmx_ = false;
  overDrive_ = false;
}

void TqpCPU::IdentifyVendor() {
  const QByteArray id = info_.VendorID().toLatin1();
  for (size_t i = 0; i < Vendors.size(); ++i)
    if (id == Vendors[i].id) vendorIndex_ = int(i);
  // A maker missing from the table is shown as unknown and its models stay unnamed: the names and
  // checks below belong to one maker each.
  if (vendorIndex_ < 0) {
    fullname_ = info_.Brand().isEmpty() ? (QStringLiteral("Unknown ") + cpu_).trimmed() : info_.Brand();
    return;
  }
  const TVendorRow& row = Vendors[size_t(vendorIndex_)];
  vendor_ = QString::fromLatin1(row.vendor);
  // NameModel must run before the brand is tested, because it also replaces cpu_. Intel family 5,
  // model 4 becomes "Intel Pentium MMX"; family 6, model 158 is not in the table, so the brand is
  // used, or just "Intel" when there is no brand.
  if (NameModel() || info_.Brand().isEmpty())
    fullname_ = (QString::fromLatin1(row.prefix) + cpu_).trimmed();
  else
    fullname_ = info_.Brand();  // the name already says who made it
  overDrive_ = vendorIndex_ == Intel && info_.cpuType() == 1;
}

// On false cpu_ is left untouched and keeps the brand set by UseSystemInfo. Some families end in a
// general name for unlisted models; Intel's family 6 has none, so its later models return false.
bool TqpCPU::NameModel() {
  const int family = info_.cpuFamily();
  const int model = info_.cpuModel();
  // Returns true so that a branch can set the name and leave in one statement.
  const auto name = [this](const char* text) {
    cpu_ = QString::fromLatin1(text);
    return true;
  };
  switch (vendorIndex_) {
    case Intel:
      if (family == 4) {
        if (model == 4) return name("80486SL");
        if (model == 7) return name("80486DX2");
        if (model == 8) return name("80486DX4");
        return name("80486 class");
      }
      if (family == 5) {
        if (model == 1) return name("Pentium (P5)");
        if (model == 2) return name("Pentium (P54C)");
        if (model == 3) return name("Pentium 486");
        if (model == 4) return name("Pentium MMX");
        return name("Pentium");
      }
      if (family == 6) {
        if (model == 1) return name("Pentium Pro");
        if (model == 3) return name("Pentium II (Model 3)");
        if (model == 5) return name("Pentium II (Model 5)");
      }
      return false;
    case AMD:
      if (family == 4) {
        if (model == 3) return name("486DX2");
        if (model == 7) return name("486DX4");
        if (model == 8 || model == 14 || model == 15) return name("5x86");
        return name("486 Class");
      }
      if (family == 5) {
        static const char* const K5[] = {"K5 (Model 0)", "K5 (Model 1)", "K5 (Model 2)", "K5 (Model 3)"};
        if (model >= 0 && model <= 3) return name(K5[model]);
        if (model == 6) return name("K6 MMX");
        return name("Pentium Class");
      }
      return false;
    case Cyrix:
      if (family == 4) {
        if (model == 4) return name("Media GX");
        if (model == 9) return name("Cx5x86");
        return name("486 Class");
      }
      if (family == 5) {
        if (model == 2) return name("Cx6x86");
        if (model == 4) return name("GX6");
        return name("Pentium Class");
      }
      if (family == 6 && model == 0) return name("6x86MX");
      return false;
    case NexGen:
      if (family == 5) return name(model == 0 ? "Nx586" : "Pentium Class");
      return false;
    case IDT:
      if (family == 5) return name(model == 4 ? "IDT C6 WinChip" : "Pentium Class");
      return false;
    case UMC:
      if (family == 4) {
        if (model == 1) return name("U5D (486DX)");
        if (model == 2) return name("U5S (486SX)");
        return name("486 Class");
      }
      return false;
    default:
      return false;
  }
}

// Occupies the calling thread for the whole interval. Results are stored only at the end, so a
// stopped run leaves the earlier values as they were.
void TqpCPU::MeasureSpeed(int milliseconds, const std::atomic<bool>* stop) {
#ifdef KW_HAVE_CPUID
  if (!info_.Supports_CPUID() || (info_.Features() & TimeStampCounter) == 0) return;
  const TStamp first = Stamp();
  const auto until = first.time + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    // Relaxed order is enough, as the flag guards no other data.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
  }
  const TStamp last = Stamp();
  const double microseconds = std::chrono::duration<double, std::micro>(last.time - first.time).count();
  // Cycles per microsecond are MHz: 3,000,000,000 cycles in 1,000,000 microseconds give 3000. The
  // divisor is the time between the two stamps, not the requested one, so overshooting the wait
  // does not distort the result.
  info_.rawSpeed_ = std::llround(double(last.cycles - first.cycles) / microseconds);
  speed_ = int(info_.rawSpeed_);
#else
  (void)milliseconds;
  (void)stop;
#endif
}

}  // namespace kw::utilities
