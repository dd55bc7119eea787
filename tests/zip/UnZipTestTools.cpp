/*
 * Makes the input for the reader's tests and checks what comes out: a dated file tree, hand-built
 * archives and deflate streams, peer runs, and short drivers for the decoder and the extractor.
 * BuildZip takes its deflated bodies from RawDeflate and its default date from SampleDate, which
 * also dates the tree that ExpectSameTree compares by way of FilesBelow. Seeds and dates are
 * fixed, so the generated content is the same in each run. The helpers report through gtest
 * macros; a failed ASSERT leaves only the helper, and its caller goes on.
 */
#include "tests/zip/UnZipTestTools.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <zlib.h>

#include "platform/files/DosDateTime.h"
#include "zip/kzCrypt.h"

namespace kw::zip::test {

using kw::test::ReadFile;
using kw::test::WriteFile;

QDateTime SampleDate() { return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)); }

namespace {

void WriteDated(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteFile(path, data);
  QFile file(path);
  // ReadWrite keeps the content just written, where WriteOnly alone would truncate it. The date is
  // set last because writing moves the modification time.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(SampleDate(), QFileDevice::FileModificationTime));
}

QByteArray RandomBytes(qint64 size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray data(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>(random.bounded(256));
  return data;
}

}  // namespace

void MakeSampleTree(const QString& root, qint64 bigBytes) {
  const QString src = root + "/src";
  QByteArray text;
  for (int i = 0; i < 4000; ++i) text += "Line " + QByteArray::number(i) + " of the letter, with some words again and again.\n";
  WriteDated(src + "/letter.txt", text);
  WriteDated(src + "/random.bin", RandomBytes(70000, 7));
  WriteDated(src + "/empty.txt", {});
  WriteDated(src + QString::fromUtf8("/s\xC3\xB8knad.txt"), "non-ASCII name\n");
  WriteDated(src + "/sub/deeper/note.txt", text.left(3000));
  if (bigBytes > 0) WriteDated(src + "/big.bin", RandomBytes(bigBytes, 11));
  // FilesBelow lists files only, so ExpectSameTree does not notice whether this folder was
  // extracted.
  QDir().mkpath(src + "/sub/empty");
}

QStringList FilesBelow(const QString& folder) {
  QStringList files;
  // Hidden files count, but links that lead nowhere are not listed, as that would need
  // QDir::System. The iterator promises no order, hence the sort below.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

void ExpectSameTree(const QString& expected, const QString& actual) {
  const QStringList files = FilesBelow(expected);
  // An empty expected tree would leave nothing to compare and let the check pass.
  ASSERT_FALSE(files.isEmpty());
  // Comparing the whole lists also catches extra files in the actual tree.
  EXPECT_EQ(FilesBelow(actual), files);
  for (const QString& file : files) {
    const QString out = actual + "/" + file;
    ASSERT_TRUE(QFileInfo::exists(out)) << file.toStdString();
    EXPECT_TRUE(ReadFile(expected + "/" + file) == ReadFile(out)) << file.toStdString();
    EXPECT_EQ(QFileInfo(out).lastModified(), QFileInfo(expected + "/" + file).lastModified()) << file.toStdString();
  }
}

QByteArray RunPeer(const QString& program, const QStringList& args, const QString& workDir, const QByteArray& input) {
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; the
  // output is returned even after a failure.
  EXPECT_TRUE(kw::test::HaveProgram(program)) << program.toStdString() << " is missing";
  const kw::test::ProgramResult result = kw::test::RunProgram(program, args, input, 120000, workDir);
  EXPECT_EQ(result.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                                << result.err.toStdString();
  return result.out;
}

QString ZipfilePeer() { return kw::test::SourcePath(QStringLiteral("tests/peers/zipfile_peer.py")); }

QByteArray RawDeflate(const QByteArray& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits give a raw stream with a 32 KB window and no zlib header or checksum, the
  // form a zip entry holds.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // deflateBound needs the initialised stream. Its worst-case size lets the single Z_FINISH call
  // below end the stream; the unused tail is cut off by total_out.
  QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))) + 16, 0);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(static_cast<int>(z.total_out));
  deflateEnd(&z);
  return out;
}

// Goes through the entries once, appending each local header and body to the output while
// collecting the matching central record; the central directory and the end record follow. Sizes,
// offsets and counts are cast to their 32-bit or 16-bit fields without a check, so entries must
// stay small.
QByteArray BuildZip(const std::vector<TinyEntry>& entries, const QByteArray& archiveComment, const QByteArray& prefix) {
  QByteArray out = prefix;
  QByteArray central;
  for (const TinyEntry& e : entries) {
    // Counted from the end of the prefix: behind a 10-byte prefix the first entry is recorded at 0
    // though it starts at byte 10.
    const uint32_t offset = static_cast<uint32_t>(out.size() - prefix.size());
    const uint32_t crc = Crc32Of(e.data);
    // For other methods the body is `packed`, while the CRC and the uncompressed size still come
    // from `data`.
    QByteArray body = e.method == 8 ? RawDeflate(e.data) : e.method == 0 ? e.data : e.packed;
    uint16_t flags = e.flags;
    const uint32_t dos = e.dos ? e.dos : kw::files::DateTimeToDos(SampleDate());
    if (!e.password.isEmpty()) {
      flags |= FlagEncrypted;
      TZipKeys keys;
      keys.InitKeys(PasswordBytes(e.password));
      QByteArray header(12, '\x55');
      // The last header byte is what a reader checks the password against: the top CRC byte, or
      // the high byte of the DOS time when the descriptor flag is set. For 05:06:08 the time is
      // 0x28C4, so the byte is 0x28.
      header[11] = static_cast<char>((flags & FlagDataDescriptor) ? (dos >> 8) & 0xFF : crc >> 24);
      body = header + body;
      // The 12 header bytes and the data share one key stream, so the header must be in front
      // before encrypting. It also counts in the compressed size.
      keys.EncryptBuffer(reinterpret_cast<uint8_t*>(body.data()), static_cast<size_t>(body.size()));
    }
    // Runs after encryption, so in an encrypted entry indexes 0 to 11 hit the encryption header.
    // The XOR always changes the byte; an index outside the body does nothing.
    if (e.corruptByte >= 0 && e.corruptByte < body.size()) body[e.corruptByte] = static_cast<char>(body[e.corruptByte] ^ 0x5A);
    QByteArray local;
    PutU32(local, LocalSignature);
    PutU16(local, 20);
    PutU16(local, flags);
    PutU16(local, static_cast<uint16_t>(e.method));
    PutU32(local, dos);
    PutU32(local, crc);
    PutU32(local, static_cast<uint32_t>(body.size()));
    PutU32(local, static_cast<uint32_t>(e.data.size()));
    PutU16(local, static_cast<uint16_t>(e.name.size()));
    PutU16(local, static_cast<uint16_t>(e.extra.size()));
    out += local + e.name + e.extra + body;
    PutU32(central, CentralSignature);
    PutU16(central, e.madeBy);
    PutU16(central, 20);
    PutU16(central, flags);
    PutU16(central, static_cast<uint16_t>(e.method));
    PutU32(central, dos);
    PutU32(central, crc);
    PutU32(central, static_cast<uint32_t>(body.size()));
    PutU32(central, static_cast<uint32_t>(e.data.size()));
    PutU16(central, static_cast<uint16_t>(e.name.size()));
    PutU16(central, static_cast<uint16_t>(e.extra.size()));
    PutU16(central, static_cast<uint16_t>(e.comment.size()));
    PutU16(central, 0);
    PutU16(central, 0);
    PutU32(central, e.externalAttr);
    PutU32(central, offset);
    central += e.name + e.extra + e.comment;
  }
  // Taken before the central directory is appended, and like the entry offsets it leaves out the
  // prefix.
  const uint32_t centralStart = static_cast<uint32_t>(out.size() - prefix.size());
  out += central;
  QByteArray end;
  PutU32(end, EndCentralSignature);
  PutU16(end, 0);
  PutU16(end, 0);
  PutU16(end, static_cast<uint16_t>(entries.size()));
  PutU16(end, static_cast<uint16_t>(entries.size()));
  PutU32(end, static_cast<uint32_t>(central.size()));
  PutU32(end, centralStart);
  PutU16(end, static_cast<uint16_t>(archiveComment.size()));
  return out + end + archiveComment;
}

Decoded Decode(int method, uint16_t flags, const QByteArray& packed, qint64 size) {
  TUnzipDecoder decoder;
  MemorySource source(packed);
  MemorySink sink;
  // The decoder gets both the compressed length and the expected output size. If Run throws, the
  // output gathered in the sink is lost with it.
  decoder.Reset(source, sink, packed.size(), size, flags);
  const bool ok = decoder.Run(method);
  return {ok, sink.out};
}

int ExtractAll(TKwUnZip& zip, const QString& archive, const QString& dest, const QString& password) {
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.DoAll = true;
  zip.RecreateDirs = true;
  // Lets a caller extract into the same folder again and again, as the fuzz rounds do, without a
  // question about existing files.
  zip.OverwriteMode = TUZOverwriteMode::Always;
  zip.Password = password;
  return zip.UnZip();
}

}  // namespace kw::zip::test
