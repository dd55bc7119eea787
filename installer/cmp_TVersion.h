#pragma once
// Version records of files and the overwrite decisions built on them. A file's version record is
// the note our build stamps into the files it ships (VersionNote.h); a file without one has no
// version, and all its version texts are empty.

#include "installer/types_Brackwell.h"

#include <QString>
#include <cstdint>

namespace kw::installer {

struct TVersionInfo {
  QString Comment, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTradeMarks,
      OriginalFileName, PrivateBuild, ProductName, ProductVersion, SpecialBuild, FileOS, FileType, FileSubType;
};

class TVersionResource {
 public:
  // Language part of the string-table key (the language identifiers of version resources).
  enum TLanguage : uint16_t {
    lnArabic = 1025, lnBulgarian = 1026, lnCatalan = 1027, lnTraditionalChinese = 1028, lnCzech = 1029,
    lnDanish = 1030, lnGerman = 1031, lnGreek = 1032, lnUSEnglish = 1033, lnCastilianSpanish = 1034,
    lnFinnish = 1035, lnFrench = 1036, lnHebrew = 1037, lnHungarian = 1038, lnIcelandic = 1039,
    lnItalian = 1040, lnJapanese = 1041, lnKorean = 1042, lnDutch = 1043, lnNorwegianBokmal = 1044,
    lnPolish = 1045, lnBrazilianPortuguese = 1046, lnRhaetoRomanic = 1047, lnRomanian = 1048, lnRussian = 1049,
    lnCroatoSerbian = 1050, lnSlovak = 1051, lnAlbanian = 1052, lnSwedish = 1053, lnThai = 1054,
    lnTurkish = 1055, lnUrdu = 1056, lnBahasa = 1057, lnSimplifiedChinese = 2052, lnSwissGerman = 2055,
    lnUKEnglish = 2057, lnMexicanSpanish = 2058, lnBelgianFrench = 2060, lnSwissItalian = 2064,
    lnBelgianDutch = 2067, lnNorwegianNynorsk = 2068, lnPortuguese = 2070, lnSerboCroatian = 2074,
    lnCanadianFrench = 3084, lnSwissFrench = 4108
  };
  // Code-page part of the string-table key.
  enum TCharacterSet : uint16_t {
    csASCII = 0, csJapan = 932, csKorea = 949, csTaiwan = 950, csUnicode = 1200, csLatin2 = 1250,
    csCyrillic = 1251, csMultilingual = 1252, csGreek = 1253, csTurkish = 1254, csHebrew = 1255, csArabic = 1256
  };

  // Reads the running program's own version record.
  TVersionResource();

  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName);
  TLanguage Language() const { return language_; }
  void SetLanguage(TLanguage language);
  TCharacterSet CharacterSet() const { return characterSet_; }
  void SetCharacterSet(TCharacterSet characterSet);
  const TVersionInfo& VersionInfo() const { return versionInfo_; }

  // The decision for a stored file (version text `version`, date-time number `date`) against the
  // existing file `fileName`. fdFailed when a file needed for the decision cannot be read.
  static TFileDecision IsFileNewer(const QString& version, const QString& fileName, TOverwriteType mode,
                                   double date);
  // The same for the file `source` against the existing file `dest`.
  static TFileDecision IsFileNewerByName(const QString& source, const QString& dest, TOverwriteType mode);

 private:
  void ReadVersionResource();

  QString fileName_;
  TLanguage language_ = lnUSEnglish;
  TCharacterSet characterSet_ = csMultilingual;
  TVersionInfo versionInfo_;
};

// 0 when equal, 1 when `first` is greater, 2 when `second` is greater. Fields are the texts between
// dots, compared as integers when both convert, else as strings by character code.
int CompareVersions(const QString& first, const QString& second);

// The module's shared instance, used by the decisions, the archive writer and the install files.
TVersionResource& SharedVersionResource();

// The version text of `path` through the shared instance ("" without a version record).
QString FileVersionOf(const QString& path);

}  // namespace kw::installer
