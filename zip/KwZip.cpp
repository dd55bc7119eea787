/*
 * Runs each change to an archive as one TPass, made for that call and told whether to remove
 * entries and whether to replace the archive. The public operations hold a TBusy guard around the
 * pass. Comment edits, flagged by EndCentral.Modified, go through the same RunPass, and must be
 * written before the archive name changes. The setters keep the path options consistent and pass
 * the multi-part settings on to the base class.
 */
#include "zip/KwZip.h"

#include "zip/KwZipPass.h"


namespace kw::zip {

TKwZip::TKwZip(QObject* owner) : TKwUnZip(owner) {
  DiskFreeSpace = &FreeSpaceOf;
}

TKwZip::~TKwZip() = default;

// Turning paths off also clears the two options that need them; turning them on leaves both as
// they were.
void TKwZip::SetStorePaths(bool value) {
  if (value == storePaths_) return;
  storePaths_ = value;
  if (!value) {
    relativePaths_ = false;
    storeVolumes_ = false;
  }
}

void TKwZip::SetRelativePaths(bool value) {
  if (value == relativePaths_) return;
  relativePaths_ = value;
  if (value) {
    storePaths_ = true;
    Recurse = true;
  }
}

void TKwZip::SetStoreVolumes(bool value) {
  if (value == storeVolumes_) return;
  storeVolumes_ = value;
  if (value) storePaths_ = true;
}

void TKwZip::SetCheckDiskLabels(bool value) {
  multiZipInfo_.CheckDiskLabels = value;
  TKwUnZip::SetCheckDiskLabels(value);
}

void TKwZip::SetMultiMode(TMultiMode value) {
  multiZipInfo_.MultiMode = value;
  TKwUnZip::SetMultiMode(value);
}

void TKwZip::Loaded() {
  SetCheckDiskLabels(multiZipInfo_.CheckDiskLabels);
  SetMultiMode(multiZipInfo_.MultiMode);
}

int TKwZip::Zip() {
  const TBusy busy(*this);
  return RunPass(false);
}

int TKwZip::ZipNew() {
  const TBusy busy(*this);
  return RunPass(false, true);
}

int TKwZip::RemoveEntries() {
  const TBusy busy(*this);
  return RunPass(true);
}

int TKwZip::RunPass(bool removeMode, bool replaceArchive) {
  TPass pass(*this, removeMode, replaceArchive);
  return pass.Run();
}

// Edits that cannot be written are dropped, so that they are reported once and the next name
// change does not try them again; the archive and what the component shows stay as on disk.
void TKwZip::WritePendingComments() {
  FilesList().clear();
  try {
    RunPass(false);
  } catch (...) {
    // The rethrow keeps SetZipName from changing the name and SaveModifiedArchive from reloading
    // the directory.
    ForgetDirectory();
    throw;
  }
  EndCentral.Modified = false;
}

void TKwZip::SaveModifiedArchive() {
  const TBusy busy(*this);
  if (!EndCentral.Modified) return;
  WritePendingComments();
  LoadDirectory();
}

void TKwZip::SetZipName(const QString& value) {
  if (value == ZipName()) return;
  const TBusy busy(*this);
  if (EndCentral.Modified) WritePendingComments();
  ChangeZipName(value);
}

}  // namespace kw::zip
