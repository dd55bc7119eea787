/*
 * Reads the version details kept with a file and decides whether an incoming file replaces the one
 * at the destination. Setting a file name, language or character set on TVersionResource rereads
 * the details at once. Both decision methods go through Decide, which gets versions from
 * FileVersionOf, ranks them with CompareVersions and asks for dates through callbacks.
 * FileVersionOf points one process-wide reader at the path it is given, so a decision by version
 * changes what SharedVersionResource describes afterwards.
 */
#include "installer/cmp_TVersion.h"

#include "installer/FileDates.h"
#include "installer/VersionNote.h"
#include "installer/routines_Strings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

namespace kw::installer {
namespace {

QString JoinVersion(const std::array<uint16_t, 4>& parts) {
  return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// Combined values are matched whole, not bit by bit: 0x10004 has its own text, while an unlisted
// pair such as 0x20003 gives "Unknown".
QString FileOSText(uint32_t os) {
  switch (os) {
    case 1: return QStringLiteral("Windows 3.0 or later");
    case 2: return QStringLiteral("16 bit OS/2 Presentation Manager");
    case 3: return QStringLiteral("32 bit OS/2 Presentation Manager");
    case 4: return QStringLiteral("32 bit Windows");
    case 0x10000: return QStringLiteral("MS-Dos");
    case 0x10001: return QStringLiteral("Windows 3.0 or later with MS-Dos");
    case 0x10004: return QStringLiteral("32 bit Windows with MS-Dos");
    case 0x20000: return QStringLiteral("16 bit OS/2");
    case 0x20002: return QStringLiteral("16 bit OS/2 with Presentation Manager");
    case 0x30000: return QStringLiteral("32 bit OS/2");
    case 0x30003: return QStringLiteral("32 bit OS/2 with Presentation Manager");
    case 0x40000: return QStringLiteral("Windows NT");
    case 0x40004: return QStringLiteral("Windows NT with 32 bit Windows");
    default: return QStringLiteral("Unknown");
  }
}

QString FileTypeText(uint32_t type) {
  switch (type) {
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("Dynamic-Link Library");
    case 3: return QStringLiteral("Device Driver");
    case 4: return QStringLiteral("Font");
    case 5: return QStringLiteral("Virtual Device Driver");
    case 7: return QStringLiteral("Static-Link Library");
    default: return QStringLiteral("Unknown");
  }
}

// The meaning of the subtype depends on the type: 3 looks in the drivers, 4 in the fonts, and
// others give an empty text. Subtypes count from 1, so type 3 with subtype 4 reads drivers[3],
// "Display"; the range check keeps 0 and too large values out of the arrays.
QString FileSubTypeText(uint32_t type, uint32_t subType) {
  static const char* const drivers[] = {"Printer", "Keyboard", "Language", "Display", "Mouse",
                                        "Network", "System", "Installable", "Sound", "Communications"};
  static const char* const fonts[] = {"Raster", "Vector", "TrueType"};
  if (type == 3) return QString::fromLatin1(subType >= 1 && subType <= 10 ? drivers[subType - 1] : "Unknown");
  if (type == 4) return QString::fromLatin1(subType >= 1 && subType <= 3 ? fonts[subType - 1] : "Unknown");
  return {};
}

// Turns the 0, 1, 2 answer of CompareVersions into a decision; 2, an older incoming version, lands
// in the default branch.
TFileDecision DecideByVersion(const QString& incoming, const QString& existing) {
  switch (CompareVersions(incoming, existing)) {
    case 0: return fdSame;
    case 1: return fdNewer;
    default: return fdKeepExisting;
  }
}

TFileDecision DecideByDate(std::optional<double> incoming, std::optional<double> existing) {
  // A missing date on either side gives fdFailed, not a guess about which file is newer.
  if (!incoming || !existing) return fdFailed;
  const int order = CompareFileDates(*incoming, *existing);
  return order > 0 ? fdNewer : (order == 0 ? fdSame : fdKeepExisting);
}

// The decision table shared by both forms; the dates are read only when the mode needs them.
template <typename IncomingDate, typename ExistingDate>
TFileDecision Decide(TOverwriteType mode, const QString& incomingVersion, const QString& dest,
                     IncomingDate incomingDate, ExistingDate existingDate) {
  switch (mode) {
    case owAlways: return fdNewer;
    // A blank destination name counts as no existing file, so the incoming one is accepted.
    case owNever: return !dest.trimmed().isEmpty() && QFileInfo::exists(dest) ? fdKeepExisting : fdNewer;
    case owVersion: return DecideByVersion(incomingVersion, FileVersionOf(dest));
    case owDate: return DecideByDate(incomingDate(), existingDate());
    case owVersionDate: {
      const QString existing = FileVersionOf(dest);
      // The date decides only between equal versions, which includes two files that both lack one,
      // as two empty texts compare equal.
      if (CompareVersions(incomingVersion, existing) != 0) return DecideByVersion(incomingVersion, existing);
      return DecideByDate(incomingDate(), existingDate());
    }
  }
  return fdFailed;
}

}  // namespace

// Starts on the running program itself; Qt knows that path only once a QCoreApplication exists.
TVersionResource::TVersionResource() : fileName_(QCoreApplication::applicationFilePath()) {
  ReadVersionResource();
}

void TVersionResource::SetFileName(const QString& fileName) {
  fileName_ = fileName;
  ReadVersionResource();
}

// The language is part of the key the texts are looked up by, so the file is read again. Changing
// the character set as well costs a second read, and the texts in between belong to the mixed
// pair.
void TVersionResource::SetLanguage(TLanguage language) {
  language_ = language;
  ReadVersionResource();
}

void TVersionResource::SetCharacterSet(TCharacterSet characterSet) {
  characterSet_ = characterSet;
  ReadVersionResource();
}

void TVersionResource::ReadVersionResource() {
  // Cleared first, so a file without version details leaves empty fields and not those of the
  // previous file.
  versionInfo_ = {};
  const auto stamp = ReadVersionNote(fileName_);
  if (!stamp) return;
  versionInfo_.FileVersion = JoinVersion(stamp->FileVersion);
  versionInfo_.ProductVersion = JoinVersion(stamp->ProductVersion);
  versionInfo_.FileOS = FileOSText(stamp->FileOS);
  versionInfo_.FileType = FileTypeText(stamp->FileType);
  versionInfo_.FileSubType = FileSubTypeText(stamp->FileType, stamp->FileSubType);
  // Language and character set as four hex digits each: 0x409 and 0x4B0 give "040904B0\". Only
  // this prefix is put in upper case; the names appended below keep their case and must match
  // exactly.
  const QString prefix = QStringLiteral("%1%2\\")
                             .arg(uint(language_), 4, 16, QLatin1Char('0'))
                             .arg(uint(characterSet_), 4, 16, QLatin1Char('0'))
                             .toUpper();
  const std::pair<const char*, QString TVersionInfo::*> fields[] = {
      {"Comment", &TVersionInfo::Comment},
      {"CompanyName", &TVersionInfo::CompanyName},
      {"FileDescription", &TVersionInfo::FileDescription},
      {"InternalName", &TVersionInfo::InternalName},
      {"LegalCopyright", &TVersionInfo::LegalCopyright},
      {"LegalTradeMarks", &TVersionInfo::LegalTradeMarks},
      {"OriginalFileName", &TVersionInfo::OriginalFileName},
      {"PrivateBuild", &TVersionInfo::PrivateBuild},
      {"ProductName", &TVersionInfo::ProductName},
      {"ProductVersion", &TVersionInfo::ProductVersion},
      {"SpecialBuild", &TVersionInfo::SpecialBuild},
  };
  // The first matching key wins and a missing one leaves its field alone. ProductVersion therefore
  // keeps the joined numbers from above unless the table has a text for it.
  for (const auto& [name, member] : fields) {
    const QString key = prefix + QLatin1String(name);
    for (const auto& [k, value] : stamp->Strings)
      if (k == key) {
        versionInfo_.*member = value;
        break;
      }
  }
}

// The incoming date is always present here, so only the destination's can be missing.
TFileDecision TVersionResource::IsFileNewer(const QString& version, const QString& fileName, TOverwriteType mode,
                                            double date) {
  return Decide(
      mode, version, fileName, [date] { return std::optional<double>(date); },
      [&fileName] { return FileDateOf(fileName); });
}

TFileDecision TVersionResource::IsFileNewerByName(const QString& source, const QString& dest, TOverwriteType mode) {
  // Read only for the modes that compare versions. The text is held by value, so it survives when
  // Decide moves the shared reader on to the destination.
  const QString sourceVersion = mode == owVersion || mode == owVersionDate ? FileVersionOf(source) : QString();
  return Decide(
      mode, sourceVersion, dest, [&source] { return FileDateOf(source); }, [&dest] { return FileDateOf(dest); });
}

// Answers 0 for equal, 1 when the first is newer and 2 when the second is, going piece by piece
// from the left until two pieces differ or one is empty.
int CompareVersions(const QString& first, const QString& second) {
  for (int n = 1;; ++n) {
    const QString a = GetPiece(first, n, u'.');
    const QString b = GetPiece(second, n, u'.');
    if (a.isEmpty() || b.isEmpty()) {
      if (a.isEmpty() && b.isEmpty()) return 0;
      // The side that runs out first is the older one: "1.2" against "1.2.0" gives 2, and a file
      // without a version loses to one that has it.
      return a.isEmpty() ? 2 : 1;
    }
    const auto x = TryStrToInt(a);
    const auto y = TryStrToInt(b);
    // Numeric when both pieces are numbers, so "1.10" is newer than "1.9"; otherwise the pieces
    // are compared as text, case included.
    const int order = x && y ? (*x < *y ? -1 : (*x > *y ? 1 : 0)) : QString::compare(a, b, Qt::CaseSensitive);
    if (order < 0) return 2;
    if (order > 0) return 1;
  }
}

TVersionResource& SharedVersionResource() {
  static const std::unique_ptr<TVersionResource> shared = std::make_unique<TVersionResource>();
  return *shared;
}

// Gives an empty text when the file has no version details.
QString FileVersionOf(const QString& path) {
  TVersionResource& shared = SharedVersionResource();
  shared.SetFileName(path);
  return shared.VersionInfo().FileVersion;
}

}  // namespace kw::installer
