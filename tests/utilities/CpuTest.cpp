// Processor identification: the naming table on given identification answers, and this machine's
// processor beside what the cpuid program and the kernel read of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <iterator>
#include <utility>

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

// The first processor's fields of a /proc/cpuinfo text and the number of processors.
QMap<QString, QString> KernelCpuInfo(const QByteArray& cpuinfo) {
  QMap<QString, QString> fields;
  int processors = 0;
  for (const QByteArray& line : cpuinfo.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QString key = QString::fromLatin1(line.left(colon)).trimmed();
    if (key == QLatin1String("processor")) ++processors;
    if (!fields.contains(key)) fields.insert(key, QString::fromLatin1(line.mid(colon + 1)).trimmed());
  }
  fields.insert(QStringLiteral("processors"), QString::number(processors));
  return fields;
}

QString HasFlag(const QMap<QString, QString>& kernel, const char* flag) {
  return QString::number(kernel.value("flags").split(' ').contains(QLatin1String(flag)));
}

// The fields the kernel copies from the processor's identification unchanged, each as the kernel
// writes it and as we read it. The kernel's "model name" is not among them: a hypervisor or the
// kernel's own table may name the processor otherwise than its brand string does.
QStringList MismatchesWithKernel(const TqpCPU& cpu, const QByteArray& cpuinfo) {
  const QMap<QString, QString> kernel = KernelCpuInfo(cpuinfo);
  const TqpCPU_Info& info = cpu.qpCPUInfo();
  const std::pair<QString, QString> fields[] = {
      {kernel.value("cpu family"), QString::number(info.cpuFamily())},
      {kernel.value("model"), QString::number(info.cpuModel())},
      {kernel.value("stepping"), QString::number(info.cpuStepping())},
      {kernel.value("processors"), QString::number(cpu.Count())},
      {HasFlag(kernel, "mmx"), QString::number(cpu.MMX())},
      {HasFlag(kernel, "tsc"), QString::number((info.Features() & (1u << 4)) != 0)},
  };
  const char* names[] = {"cpu family", "model", "stepping", "processors", "mmx", "tsc"};
  QStringList mismatches;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (fields[i].first != fields[i].second)
      mismatches << QStringLiteral("%1: kernel %2, ours %3").arg(names[i], fields[i].first, fields[i].second);
  }
  return mismatches;
}

// A virtual machine whose brand string differs from the kernel's model name, as cloud machines show.
constexpr char kVirtualMachineCpuinfo[] =
    "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\nmodel name\t: AMD EPYC\n"
    "stepping\t: 1\nflags\t\t: fpu tsc mmx sse\n\n"
    "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\nmodel name\t: AMD EPYC\n"
    "stepping\t: 1\nflags\t\t: fpu tsc mmx sse\n";

TEST(CpuBesideKernel, ComparesOnlyWhatBothReadFromTheProcessor) {
  TCpuidRegisters registers;
  registers.Supported = true;
  registers.VendorID = "AuthenticAMD";
  registers.Eax = Signature(15, 2, 11, 0, 0, 1);
  registers.Edx = 1u << 23 | 1u << 4;
  registers.Brand = QStringLiteral("Oxide Virtual Turin-like Processor");
  EXPECT_EQ(MismatchesWithKernel(TqpCPU(registers, 2), kVirtualMachineCpuinfo), QStringList());

  registers.Eax = Signature(15, 3, 11, 0, 0, 1);
  registers.Edx = 1u << 23;
  EXPECT_EQ(MismatchesWithKernel(TqpCPU(registers, 1), kVirtualMachineCpuinfo),
            QStringList({"model: kernel 2, ours 3", "processors: kernel 2, ours 1", "tsc: kernel 1, ours 0"}));
}

TEST(CpuBesideKernel, ThisProcessorAsInProcCpuinfo) {
  EXPECT_EQ(MismatchesWithKernel(TqpCPU(), test::ReadFile(QStringLiteral("/proc/cpuinfo"))), QStringList());
}

// What Debian's `cpuid` program reads of the first processor: its quoted fields (vendor_id, brand)
// and the synthesized family and model.
QMap<QString, QString> CpuidProgramInfo() {
  EXPECT_TRUE(test::HaveProgram(QStringLiteral("cpuid"))) << "the cpuid program is needed (package cpuid)";
  const test::ProgramResult run = test::RunProgram(QStringLiteral("cpuid"), {QStringLiteral("-1")});
  EXPECT_EQ(run.exitCode, 0) << run.err.constData();
  QMap<QString, QString> fields;
  for (const QByteArray& line : run.out.split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    const QString key = QString::fromLatin1(line.left(equals)).trimmed();
    const QString value = QString::fromLatin1(line.mid(equals + 1)).trimmed();
    if (fields.contains(key)) continue;
    if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2) {
      fields.insert(key, value.mid(1, value.size() - 2).trimmed());
    } else if (const qsizetype open = value.indexOf('('); open >= 0 && value.endsWith(')')) {
      fields.insert(key, value.mid(open + 1, value.size() - open - 2));
    }
  }
  return fields;
}

TEST(Cpu, ThisProcessorAsTheCpuidProgramReadsIt) {
  const TqpCPU cpu;
  ASSERT_TRUE(cpu.qpCPUInfo().Supports_CPUID());
  const QMap<QString, QString> cpuid = CpuidProgramInfo();
  EXPECT_EQ(cpu.qpCPUInfo().VendorID(), cpuid.value("vendor_id", "(missing)"));
  EXPECT_EQ(cpu.qpCPUInfo().Brand(), cpuid.value("brand", "(missing)"));
  EXPECT_EQ(QString::number(cpu.qpCPUInfo().cpuFamily()), cpuid.value("(family synth)", "(missing)"));
  EXPECT_EQ(QString::number(cpu.qpCPUInfo().cpuModel()), cpuid.value("(model synth)", "(missing)"));
  // A processor of the last 25 years is past the naming table: its own name is shown.
  if (cpu.qpCPUInfo().cpuFamily() > 6 || cpu.qpCPUInfo().cpuModel() > 15) {
    EXPECT_EQ(cpu.Fullname(), cpuid.value("brand"));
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
    const double kernel = KernelCpuInfo(test::ReadFile(QStringLiteral("/proc/cpuinfo"))).value("cpu MHz").toDouble();
    ASSERT_GT(kernel, 0);
    EXPECT_NEAR(speed, kernel, kernel * 0.05);
  }
}

}  // namespace
}  // namespace kw::utilities
