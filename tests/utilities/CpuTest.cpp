// Processor identification: the naming table on given identification answers, and this machine's
// processor beside what the kernel says of it in /proc/cpuinfo.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <functional>

#include "tests/support/TestSupport.h"
#include "utilities/qpCPU2.h"

namespace kw::utilities {
namespace {

// Leaf 1's EAX for the base family and model, with the extended fields and the processor type.
std::uint32_t Signature(int family, int model, int extFamily = 0, int extModel = 0, int type = 0, int stepping = 3) {
  return std::uint32_t(stepping | model << 4 | family << 8 | type << 12 | extModel << 16 | extFamily << 20);
}

struct TCpuCase {
  const char* name;
  const char* vendorId;
  std::uint32_t eax;
  const char* brand;
  const char* vendor;
  const char* fullname;
  int family, model;
  bool overDrive;
};

void PrintTo(const TCpuCase& c, std::ostream* os) { *os << c.name; }

class CpuNamingTest : public testing::TestWithParam<TCpuCase> {};

TEST_P(CpuNamingTest, NamesVendorAndModel) {
  const TCpuCase& c = GetParam();
  TCpuidRegisters registers;
  registers.Supported = true;
  registers.VendorID = c.vendorId;
  registers.Eax = c.eax;
  registers.Brand = QString::fromLatin1(c.brand);
  const TqpCPU cpu(registers, 4);
  EXPECT_EQ(cpu.Vendor(), c.vendor);
  EXPECT_EQ(cpu.Fullname(), c.fullname);
  EXPECT_EQ(cpu.qpCPUInfo().cpuFamily(), c.family);
  EXPECT_EQ(cpu.qpCPUInfo().cpuModel(), c.model);
  EXPECT_EQ(cpu.qpCPUInfo().VendorID(), c.vendorId);
  EXPECT_EQ(cpu.OverDrive(), c.overDrive);
  EXPECT_EQ(cpu.Count(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpuNamingTest,
    testing::Values(
        TCpuCase{"PentiumII", "GenuineIntel", Signature(6, 5), "", "Intel Corporation", "Intel Pentium II (Model 5)", 6,
                 5, false},
        // A model the table does not know keeps the name the processor gives itself.
        TCpuCase{"PentiumIII", "GenuineIntel", Signature(6, 8), "Intel(R) Pentium(R) III CPU", "Intel Corporation",
                 "Intel(R) Pentium(R) III CPU", 6, 8, false},
        TCpuCase{"PentiumOverDrive", "GenuineIntel", Signature(5, 3, 0, 0, 1), "", "Intel Corporation",
                 "Intel Pentium 486", 5, 3, true},
        TCpuCase{"Intel486", "GenuineIntel", Signature(4, 2), "", "Intel Corporation", "Intel 80486 class", 4, 2,
                 false},
        // Extended model 5, model 5: a Xeon of 2017, never a Pentium II.
        TCpuCase{"SkylakeXeon", "GenuineIntel", Signature(6, 5, 0, 5), "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz",
                 "Intel Corporation", "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz", 6, 85, false},
        TCpuCase{"K6", "AuthenticAMD", Signature(5, 6), "", "Advanced Micro Devices", "AMD K6 MMX", 5, 6, false},
        TCpuCase{"K5", "AuthenticAMD", Signature(5, 2), "", "Advanced Micro Devices", "AMD K5 (Model 2)", 5, 2, false},
        // Only Intel has OverDrive processors.
        TCpuCase{"AmdTypeOne", "AuthenticAMD", Signature(4, 8, 0, 0, 1), "", "Advanced Micro Devices", "AMD 5x86", 4, 8,
                 false},
        TCpuCase{"Zen3", "AuthenticAMD", Signature(15, 1, 10, 2), "AMD Ryzen 7 5800X 8-Core Processor",
                 "Advanced Micro Devices", "AMD Ryzen 7 5800X 8-Core Processor", 25, 33, false},
        TCpuCase{"Cyrix6x86MX", "CyrixInstead", Signature(6, 0), "", "Cyrix Corporation", "Cyrix 6x86MX", 6, 0, false},
        TCpuCase{"NexGen", "NexGenDriven", Signature(5, 0), "", "NexGen Inc", "NexGen Nx586", 5, 0, false},
        TCpuCase{"WinChip", "CentaurHauls", Signature(5, 4), "", "IDT/Centaur", "IDT IDT C6 WinChip", 5, 4, false},
        TCpuCase{"Umc", "UMC UMC UMC ", Signature(4, 2), "", "United Microelectronics Corporation", "UMC U5S (486SX)",
                 4, 2, false},
        // A maker the table does not list is unknown, and gets none of Intel's names or checks.
        TCpuCase{"UnknownVendor", "VIA VIA VIA ", Signature(6, 5, 0, 0, 1), "", "Vendor Unknown", "Unknown", 6, 5,
                 false},
        TCpuCase{"Hygon", "HygonGenuine", Signature(15, 0, 9, 0), "Hygon C86 3185  8-core Processor", "Vendor Unknown",
                 "Hygon C86 3185  8-core Processor", 24, 0, false}));

TEST(Cpu, WithoutIdentificationNothingIsGuessed) {
  TqpCPU cpu(TCpuidRegisters{}, 2);
  EXPECT_FALSE(cpu.qpCPUInfo().Supports_CPUID());
  EXPECT_EQ(cpu.qpCPUInfo().VendorID(), "Unknown");
  EXPECT_EQ(cpu.Vendor(), "Vendor Unknown");
  EXPECT_EQ(cpu.Fullname(), " class processor");
  EXPECT_FALSE(cpu.MMX());
  EXPECT_FALSE(cpu.OverDrive());
  cpu.MeasureSpeed(10);
  EXPECT_EQ(cpu.Speed(), 0);
  EXPECT_EQ(cpu.qpCPUInfo().RawSpeed(), 0);
}

TEST(Cpu, FeatureFlagsGiveMmxAndTheCounterTheSpeed) {
  TCpuidRegisters registers;
  registers.Supported = true;
  registers.VendorID = "GenuineIntel";
  registers.Eax = Signature(5, 4);
  registers.Edx = 1u << 23;  // MMX, but no time-stamp counter
  TqpCPU cpu(registers, 1);
  EXPECT_TRUE(cpu.MMX());
  EXPECT_EQ(cpu.Fullname(), "Intel Pentium MMX");
  cpu.MeasureSpeed(10);
  EXPECT_EQ(cpu.Speed(), 0);
}

// The first processor's fields of /proc/cpuinfo and the number of processors.
QMap<QString, QString> KernelCpuInfo() {
  QMap<QString, QString> fields;
  int processors = 0;
  for (const QByteArray& line : test::ReadFile(QStringLiteral("/proc/cpuinfo")).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QString key = QString::fromLatin1(line.left(colon)).trimmed();
    if (key == QLatin1String("processor")) ++processors;
    if (!fields.contains(key)) fields.insert(key, QString::fromLatin1(line.mid(colon + 1)).trimmed());
  }
  fields.insert(QStringLiteral("processors"), QString::number(processors));
  return fields;
}

struct TKernelField {
  const char* name;
  std::function<QString(const QMap<QString, QString>&)> kernel;
  std::function<QString(const TqpCPU&)> ours;
};

void PrintTo(const TKernelField& c, std::ostream* os) { *os << c.name; }

std::function<QString(const QMap<QString, QString>&)> Field(const char* name) {
  return [name](const QMap<QString, QString>& kernel) { return kernel.value(name, "(missing)"); };
}

std::function<QString(const QMap<QString, QString>&)> HasFlag(const char* flag) {
  return [flag](const QMap<QString, QString>& kernel) {
    return QString::number(kernel.value("flags").split(' ').contains(flag));
  };
}

class CpuBesideKernelTest : public testing::TestWithParam<TKernelField> {};

TEST_P(CpuBesideKernelTest, SameAsProcCpuinfo) {
  const TqpCPU cpu;
  EXPECT_EQ(GetParam().ours(cpu), GetParam().kernel(KernelCpuInfo()));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CpuBesideKernelTest,
    testing::Values(
        TKernelField{"vendor_id", Field("vendor_id"), [](const TqpCPU& c) { return c.qpCPUInfo().VendorID(); }},
        TKernelField{"family", Field("cpu family"),
                     [](const TqpCPU& c) { return QString::number(c.qpCPUInfo().cpuFamily()); }},
        TKernelField{"model", Field("model"),
                     [](const TqpCPU& c) { return QString::number(c.qpCPUInfo().cpuModel()); }},
        TKernelField{"stepping", Field("stepping"),
                     [](const TqpCPU& c) { return QString::number(c.qpCPUInfo().cpuStepping()); }},
        TKernelField{"model_name", Field("model name"), [](const TqpCPU& c) { return c.qpCPUInfo().Brand(); }},
        TKernelField{"processors", Field("processors"), [](const TqpCPU& c) { return QString::number(c.Count()); }},
        TKernelField{"mmx", HasFlag("mmx"), [](const TqpCPU& c) { return QString::number(c.MMX()); }},
        TKernelField{"tsc", HasFlag("tsc"),
                     [](const TqpCPU& c) { return QString::number((c.qpCPUInfo().Features() & (1u << 4)) != 0); }}));

TEST(Cpu, ThisProcessorIsNamedAsTheKernelNamesIt) {
  const TqpCPU cpu;
  const QMap<QString, QString> kernel = KernelCpuInfo();
  ASSERT_TRUE(cpu.qpCPUInfo().Supports_CPUID());
  // A processor of the last 25 years is past the naming table: its own name is shown.
  if (cpu.qpCPUInfo().cpuFamily() > 6 || cpu.qpCPUInfo().cpuModel() > 15) {
    EXPECT_EQ(cpu.Fullname(), kernel.value("model name"));
  }
  EXPECT_FALSE(cpu.Vendor().isEmpty());
}

// The time-stamp counter's rate: with frequency scaling it lies within the processor's range;
// without, the kernel's "cpu MHz" is that rate.
TEST(Cpu, MeasuredSpeedMatchesTheKernels) {
  TqpCPU cpu;
  cpu.MeasureSpeed();
  const int speed = cpu.Speed();
  EXPECT_EQ(speed, cpu.qpCPUInfo().RawSpeed());
  const QString cpufreq = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
  if (QFileInfo::exists(cpufreq + "cpuinfo_max_freq")) {
    const double lowest = test::ReadFile(cpufreq + "cpuinfo_min_freq").trimmed().toDouble() / 1000;
    const double highest = test::ReadFile(cpufreq + "cpuinfo_max_freq").trimmed().toDouble() / 1000;
    EXPECT_GE(speed, lowest * 0.95);
    EXPECT_LE(speed, highest * 1.05);
  } else {
    const double kernel = KernelCpuInfo().value("cpu MHz").toDouble();
    ASSERT_GT(kernel, 0);
    EXPECT_NEAR(speed, kernel, kernel * 0.05);
  }
}

}  // namespace
}  // namespace kw::utilities
