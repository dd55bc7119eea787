// The loader in front of a self-extracting setup: it finds the installer's archive (setup.1) by the
// trailer at its own end, or, on the first disk of a floppy set, as the file setup.1 beside itself;
// unpacks the installer and its presetup files into a private temporary folder with the dates they
// were built with, runs the installer there on the distribution's folder, waits for it and removes
// the folder again. Every offset is checked against the file before it is used; a damaged or truncated
// setup is refused with a message, on stderr and, when there is a display, in a window. No Qt: it
// must run before anything else is installed.

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kTrailerSize = 56;
constexpr int64_t kCountSize = 5;
constexpr int64_t kHeaderSize = 172;
constexpr int kMaxFileName = 100;
constexpr int64_t kMaxFileSize = int64_t(1) << 31;
// The trailer starts with this length-prefixed signature.
constexpr char kSignature[] = "\x0eSELFEXTRACTING";
constexpr char kBesideArchive[] = "setup.1";
constexpr char kLoaderVariable[] = "KW_SETUP_LOADER";
// Header fields (little-endian).
constexpr int ofFileDate = 4, ofFileName = 20, ofFileSize = 128, ofDataStart = 132, ofDataEnd = 16, ofNextHeader = 124;

struct Failure {
  std::string message;
};

[[noreturn]] void Damaged(const std::string& why) {
  throw Failure{"This setup program is damaged (" + why + "). Please obtain a new copy of it."};
}

int32_t Int32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// An open file descriptor, closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void ReadAt(int fd, int64_t at, void* buffer, size_t size, const char* what) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out + done, size - done, off_t(at + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Damaged(what);
    done += size_t(n);
  }
}

struct Range {
  int64_t start;  // first byte
  int64_t end;    // one past the last byte
};

// True when the file ends in a self-extracting trailer; the trailer is then in `trailer`.
bool HasTrailer(int fd, int64_t fileSize, unsigned char (&trailer)[kTrailerSize]) {
  if (fileSize < kTrailerSize) return false;
  ReadAt(fd, fileSize - kTrailerSize, trailer, kTrailerSize, "its trailer cannot be read");
  return std::memcmp(trailer, kSignature, sizeof kSignature - 1) == 0;
}

// The setup.1 range from the trailer, checked against the file's size.
Range ArchiveRange(const unsigned char (&trailer)[kTrailerSize], int64_t fileSize) {
  if (fileSize < kTrailerSize + kCountSize) Damaged("it is too short to hold its installation archive");
  const int64_t setupStart = Int32(trailer + 16), setupEnd = Int32(trailer + 20);
  const int64_t filesStart = Int32(trailer + 24), filesEnd = Int32(trailer + 28);
  const int64_t limit = fileSize - kTrailerSize;  // archives end before the trailer
  if (setupStart <= 0 || setupEnd < setupStart || setupEnd >= limit) Damaged("the trailer points outside the file");
  const bool noFiles = filesStart == 0 && filesEnd == 0;
  if (!noFiles && (filesStart <= setupEnd || filesEnd < filesStart || filesEnd >= limit))
    Damaged("the trailer points outside the file");
  return {setupStart, setupEnd + 1};
}

std::string SafeName(const unsigned char* header) {
  const int length = header[ofFileName];
  if (length <= 0 || length > kMaxFileName) Damaged("a file name in the archive is invalid");
  std::string path(reinterpret_cast<const char*>(header + ofFileName + 1), size_t(length));
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
    Damaged("a file name in the archive is invalid");
  return name;
}

// The moment a header's date-time number (days since 30 December 1899, the fraction the time of
// day, in UTC as the installer keeps its dates) stands for; -1 when it is none.
time_t UtcTimeOf(double days) {
  if (!(days > 0 && days < 2958466)) return -1;  // before 10000
  constexpr double kUnixEpochDay = 25569;        // 1 January 1970
  return time_t(std::llround((days - kUnixEpochDay) * 86400.0));
}

// Writes all of `size` bytes; a write that takes fewer goes on with the rest, so a full disk ends
// in its own error, never in a short write taken for success.
void WriteAll(int fd, const unsigned char* data, size_t size, const std::string& target) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      throw Failure{"Cannot write " + target + ": " + std::strerror(error) +
                    (error == ENOSPC || error == EDQUOT || error == EFBIG
                         ? ". Make room in that folder, or start the setup with TMPDIR set to a folder that has room."
                         : "")};
    }
    data += n;
    size -= size_t(n);
  }
}

void Inflate(int in, Range data, int64_t fileSize, double fileDate, const std::string& target) {
  Fd out(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (out.get() < 0) throw Failure{"Cannot create " + target + ": " + std::strerror(errno)};
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Failure{"Cannot start the decompressor"};
  std::vector<unsigned char> input(65536), output(65536);
  int64_t position = data.start, written = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (z.avail_in == 0) {
      const int64_t want = std::min<int64_t>(int64_t(input.size()), data.end - position);
      if (want <= 0) break;
      ReadAt(in, position, input.data(), size_t(want), "its archive cannot be read");
      position += want;
      z.next_in = input.data();
      z.avail_in = uInt(want);
    }
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&z);
      Damaged("the installer's data in it is corrupt");
    }
    const size_t produced = output.size() - z.avail_out;
    written += int64_t(produced);
    try {
      if (written > fileSize) Damaged("a file is longer than its header says");
      WriteAll(out.get(), output.data(), produced, target);
    } catch (const Failure&) {
      inflateEnd(&z);
      throw;
    }
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END || written != fileSize) Damaged("a file in it ends early");
  // The installer knows its own run by its file's date and size: every unpacked copy of one setup
  // carries the date it was built with.
  if (const time_t when = UtcTimeOf(fileDate); when != -1) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    futimens(out.get(), times);
  }
}

// Unpacks every entry of setup.1 into `folder`; answers the first entry's name (the installer).
std::string Unpack(int fd, Range archive, const std::string& folder) {
  unsigned char count[kCountSize];
  ReadAt(fd, archive.start, count, sizeof count, "its archive cannot be read");
  const int64_t files = Int32(count);
  if (count[4] != 0 || files <= 0 || files > (archive.end - archive.start) / kHeaderSize)
    Damaged("its archive has an invalid header");
  std::string installer;
  int64_t next = kCountSize;
  for (int64_t i = 0; i < files; ++i) {
    if (next < kCountSize || next > archive.end - archive.start - kHeaderSize) Damaged("an archive header lies outside it");
    unsigned char header[kHeaderSize];
    ReadAt(fd, archive.start + next, header, sizeof header, "its archive cannot be read");
    const int64_t dataStart = Int32(header + ofDataStart), dataEnd = Int32(header + ofDataEnd);
    const int64_t fileSize = Int32(header + ofFileSize);
    if (fileSize < 0 || fileSize >= kMaxFileSize || dataStart < next + kHeaderSize || dataEnd < dataStart - 1 ||
        archive.start + dataEnd >= archive.end)
      Damaged("an archive entry lies outside it");
    const std::string name = SafeName(header);
    double fileDate = 0;
    std::memcpy(&fileDate, header + ofFileDate, sizeof fileDate);  // little-endian, as this machine
    Inflate(fd, {archive.start + dataStart, archive.start + dataEnd + 1}, fileSize, fileDate, folder + "/" + name);
    if (installer.empty()) installer = name;
    next = Int32(header + ofNextHeader);
  }
  return installer;
}

// Removes the files of our own folder, then the folder; no shell, nothing outside it.
void RemoveFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
}

constexpr char kFolderPrefix[] = "kwsetup-";

// A folder of ours that no loader holds any more was left by a setup that was cut off: it goes.
void RemoveLeftFolders(const std::string& tmp) {
  DIR* dir = opendir(tmp.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0) continue;
    const std::string folder = tmp + "/" + name;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
    Fd held(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (held.get() >= 0 && flock(held.get(), LOCK_EX | LOCK_NB) == 0) RemoveFolder(folder);
  }
  closedir(dir);
}

// Whether a user other than this one (or root) could put something in the place of `path` or of a
// folder above it: a name of his on the way, or a folder others may write to that is not sticky.
bool OthersMayChange(std::string path) {
  if (path.empty() || path[0] != '/') return true;
  for (;;) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return true;
    if (info.st_uid != geteuid() && info.st_uid != 0) return true;
    if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) return true;
    if (path == "/") return false;
    const size_t slash = path.find_last_of('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// The temporary folder: $TMPDIR, else /tmp. Root's setup never unpacks into a folder another user
// controls (a TMPDIR kept from his environment by sudo -E): he could swap the installer root then
// starts. Its installer is told the same folder.
std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp) return "/tmp";
  char real[PATH_MAX];
  if (geteuid() == 0 && (OthersMayChange(tmp) || !realpath(tmp, real) || OthersMayChange(real))) {
    setenv("TMPDIR", "/tmp", 1);
    return "/tmp";
  }
  return tmp;
}

// Our private folder, held by a lock for as long as this loader or the installer it starts lives
// (the descriptor is inherited on purpose). Folders left over are removed first; a lock on the
// temporary folder itself keeps a new folder from being taken for a left one between its making and
// its locking.
std::string MakeOwnFolder(const std::string& tmp, int& heldFolder) {
  Fd common(open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool locked = common.get() >= 0 && flock(common.get(), LOCK_EX) == 0;
  if (locked) RemoveLeftFolders(tmp);
  std::string pattern = tmp + "/" + kFolderPrefix + "XXXXXX";
  std::vector<char> folderName(pattern.begin(), pattern.end());
  folderName.push_back('\0');
  if (!mkdtemp(folderName.data())) throw Failure{"Cannot create a temporary folder: " + std::string(std::strerror(errno))};
  heldFolder = open(folderName.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (heldFolder >= 0) flock(heldFolder, LOCK_EX | LOCK_NB);
  return folderName.data();
}

// A temporary folder on a file system mounted without the right to run programs cannot start the
// installer: say so, and what to do, instead of a bare "Permission denied".
void CheckMayRunPrograms(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_NOEXEC))
    throw Failure{"The temporary folder " + folder.substr(0, folder.find_last_of('/')) +
                  " lies on a file system that does not allow programs to be run (it is mounted noexec), so the "
                  "installer cannot be started from it. Start the setup with TMPDIR set to a folder of yours that "
                  "allows it, for example: TMPDIR=$HOME/tmp"};
}

std::string SelfPath(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, size_t(n));
  if (realpath(argv0, buffer)) return buffer;
  throw Failure{"Cannot find the setup program's own file"};
}

int64_t SizeOf(const Fd& fd, const std::string& path) {
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) throw Failure{"Cannot open " + path + ": " + std::strerror(errno)};
  return info.st_size;
}

int Run(int argc, char** argv) {
  const std::string self = SelfPath(argv[0]);
  const size_t slash = self.find_last_of('/');
  const std::string selfFolder = self.substr(0, slash);
  Fd program(open(self.c_str(), O_RDONLY | O_CLOEXEC));
  const int64_t programSize = SizeOf(program, self);
  unsigned char trailer[kTrailerSize];
  // Inside: the archives follow the loader. Beside: the first disk of a floppy set, where the loader
  // stands alone and setup.1 lies next to it (files.1 too, the installer finds it there).
  const bool inside = HasTrailer(program.get(), programSize, trailer);
  const std::string besidePath = selfFolder + "/" + kBesideArchive;
  Fd beside(inside ? -1 : open(besidePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!inside && beside.get() < 0) {
    if (errno == ENOENT) Damaged("it holds no installation archive and no " + std::string(kBesideArchive) + " lies beside it");
    throw Failure{"Cannot open " + besidePath + ": " + std::strerror(errno)};
  }
  const Fd& fd = inside ? program : beside;
  const Range archive = inside ? ArchiveRange(trailer, programSize) : Range{0, SizeOf(beside, besidePath)};
  int heldFolder = -1;
  const std::string folder = MakeOwnFolder(TemporaryFolder(), heldFolder);
  const Fd held(heldFolder);
  int status = 1;
  try {
    const std::string installer = folder + "/" + Unpack(fd.get(), archive, folder);
    std::vector<std::string> args = {installer, "-s" + selfFolder};
    if (inside) args.push_back("-e" + self.substr(slash + 1));
    // "setup *TODISK" asks for the copy onto floppy disks.
    for (int i = 1; i < argc; ++i) args.emplace_back(strcasecmp(argv[i], "*TODISK") == 0 ? "-f" : argv[i]);
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    CheckMayRunPrograms(folder);
    // The child tells a failed start through this pipe; a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw Failure{"Cannot start the installer: " + std::string(std::strerror(errno))};
    Fd reader(report[0]);
    const pid_t child = fork();
    if (child < 0) {
      close(report[1]);
      throw Failure{"Cannot start the installer: " + std::string(std::strerror(errno))};
    }
    if (child == 0) {
      // From a floppy set's first disk the installer is told where this loader is: what it registers
      // to run after a restart has to outlive the folder it runs in.
      if (!inside) setenv(kLoaderVariable, self.c_str(), 1);
      if (chdir(folder.c_str()) == 0) execv(installer.c_str(), raw.data());
      const int error = errno;
      while (write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
      }
      _exit(127);
    }
    close(report[1]);
    int startError = 0;
    ssize_t got = 0;
    while ((got = read(reader.get(), &startError, sizeof startError)) < 0 && errno == EINTR) {
    }
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof startError))
      throw Failure{"Cannot start the installer " + installer + ": " + std::strerror(startError)};
    status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 1;
  } catch (...) {
    RemoveFolder(folder);
    throw;
  }
  RemoveFolder(folder);
  return status;
}

// The full path of `program` on PATH; empty when it is not there.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// `text` in lines of at most `width` bytes, broken at blanks (a longer word keeps its own line).
std::string Wrapped(const std::string& text, size_t width) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

// Shows `message` in a window on the user's display and waits until it is closed; false when no
// message program could show it. The loader cannot use Qt (it runs before anything is installed)
// nor the installer it carries (the failure may be that it could not be unpacked or run), so it
// starts a message program the desktop has: zenity, else X's own xmessage; both take the text as
// plain text, never as markup.
bool ShowInWindow(const std::string& message) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x && *x) && !(wayland && *wayland)) return false;
  const std::vector<std::vector<std::string>> programs = {
      {"zenity", "--error", "--no-markup", "--title=Setup", "--text=" + message},
      {"xmessage", "-center", "-default", "okay", "-buttons", "okay", Wrapped(message, 72)},
  };
  for (const auto& command : programs) {
    const std::string program = OnPath(command[0]);
    if (program.empty()) continue;
    std::vector<std::string> args = command;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      execv(program.c_str(), raw.data());
      _exit(127);
    }
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(waited) && WEXITSTATUS(waited) != 127) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Failure& failure) {
    // Started from a file manager nobody reads stderr: a window says it too when there is a display.
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    ShowInWindow(failure.message);
    return 2;
  }
}
