// Multi-part output of the writer: numbered blocks of a fixed size, or parts spanned over disks
// asked for through OnGetNextDisk.

#include "zip/KwZipPass.h"

#include "platform/files/AtomicReplace.h"
#include "platform/files/FileNames.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace kw::zip {

qint64 FreeSpaceOf(const QString& path) {
  const QStorageInfo storage(QFileInfo(path).absolutePath());
  return storage.isValid() ? storage.bytesAvailable() : -1;
}

// name.zip -> name.001 for part 0.
QString TKwZip::TPass::BlockName(const QString& name, int part) {
  const int slash = name.lastIndexOf('/');
  const int dot = name.lastIndexOf('.');
  const QString base = dot > slash ? name.left(dot) : name;
  return base + QStringLiteral(".%1").arg(part + 1, 3, 10, QLatin1Char('0'));
}

// A disk whose free space cannot be read is taken as large enough.
qint64 TKwZip::TPass::SpanRoom() const {
  const qint64 free = zip_.DiskFreeSpace ? zip_.DiskFreeSpace(outputName_.isEmpty() ? startZipName_ : outputName_) : -1;
  return free < 0 ? std::numeric_limits<qint64>::max() / 2 : free;
}

void TKwZip::TPass::FirstRoom() {
  if (multiMode_ == TMultiMode::mmSpan) room_ = SpanRoom();
  if (multiMode_ == TMultiMode::mmBlocks) room_ = zip_.multiZipInfo_.FirstBlockSize;
}

qint64 TKwZip::TPass::RoomLeft() const { return room_ - output_->Size(); }

void TKwZip::TPass::NextPart() {
  FinishPart();
  if (multiMode_ == TMultiMode::mmBlocks) {
    const QString part = BlockName(startZipName_, zip_.CurrentDisk + 1);
    ConfirmPartReplace(part);
    zip_.CurrentDisk++;
    outputName_ = part;
    room_ = zip_.multiZipInfo_.BlockSize;
  } else {
    QString name = outputName_;
    if (zip_.OnGetNextDisk) zip_.OnGetNextDisk(&zip_, zip_.CurrentDisk + 2, name);
    if (!zip_.OnGetNextDisk || name.isEmpty())
      throw EUserCanceled(QStringLiteral("User canceled Zip operation."));
    zip_.CurrentDisk++;
    outputName_ = name;
    room_ = SpanRoom();
  }
  OpenPart();
  newEnd_.EntriesThisDisk = 0;
}

void TKwZip::TPass::ConfirmPartReplace(const QString& part) const {
  if (!files::NameTaken(part)) return;
  const bool replace =
      zip_.Prompts && zip_.Prompts->AskYesNo(QStringLiteral("%1 already exists. Replace it with a part of the new archive?")
                                                 .arg(part),
                                             QStringLiteral("Confirm"));
  if (!replace) throw EUserCanceled(QStringLiteral("User canceled Zip operation."));
}

void TKwZip::TPass::MakeRoom(qint64 needed, bool strictly) {
  auto lacksRoom = [&] { return strictly ? RoomLeft() < needed : RoomLeft() <= needed; };
  if (!lacksRoom()) return;
  NextPart();
  if (lacksRoom())
    throw EZipTooLarge(QStringLiteral("A part of %1 bytes cannot hold a record of %2 bytes")
                           .arg(room_)
                           .arg(needed));
}

// A file's data may run over several parts; a part filled exactly is followed by a new one.
void TKwZip::TPass::CopyDataToParts() {
  if (RoomLeft() <= 0) MakeRoom(0, false);
  dataStream_->Seek(0, soFromBeginning);
  qint64 left = dataStream_->Size();
  while (left > 0) {
    const qint64 n = std::min(RoomLeft(), left);
    CopyStreamBytes(*dataStream_, *output_, n, [this] { LetEventsIn(); });
    left -= n;
    if (left > 0 || RoomLeft() == 0) MakeRoom(0, false);
  }
}

// The parts go in place; the component then names the part that holds the directory. A single
// block takes the archive's own name instead (name.001 is left alone), replacing the file that
// name leads to in one step. Returns the name the component takes.
QString TKwZip::TPass::SettleBlockNames() {
  if (zip_.CurrentDisk > 0) {
    CommitParts();
    return outputName_;
  }
  try {
    kw::files::TFileReplacement archive(startZipName_);
    QFile block(outputFile_->WorkPath());
    if (!block.open(QIODevice::ReadOnly))
      throw EInOutError(QStringLiteral("Cannot read \"%1\". %2").arg(block.fileName(), block.errorString()));
    for (QByteArray data; !(data = block.read(1 << 20)).isEmpty();) archive.Write(data);
    if (block.error() != QFileDevice::NoError)
      throw EInOutError(QStringLiteral("Cannot read \"%1\". %2").arg(block.fileName(), block.errorString()));
    archive.Commit();
  } catch (const kw::files::EFileWriteError& error) {
    throw EInOutError(QString::fromStdString(error.what()));
  }
  outputFile_.reset();
  return startZipName_;
}

}  // namespace kw::zip
