/*
 * Drives a serial port through two ring buffers and a dispatcher thread. Open() locks and sets up
 * the device, then starts Run(), which sleeps in poll(), moves bytes with MoveData(), turns data,
 * timers and line states into queued events and calls the handlers. Reads and writes from callers
 * work on the same rings and may move bytes themselves, so mutex_ guards the device, rings,
 * triggers and queue. Handlers run without that lock and may call back into the port. After a
 * change the dispatcher should act on at once, callers release the lock and use Wake() to end its
 * sleep.
 */
#include "platform/serial/ComPort.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/core/MainThread.h"

namespace kw::serial {

namespace {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
constexpr int kMaxRing = 1 << 20;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives 0 for a rate not in the list. That is also termios' B0, which means hang up, so SetBaud()
// refuses it before it can reach the device.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

QString LockDir() {
  const QByteArray dir = qgetenv("KW_LOCK_DIR");
  if (!dir.isEmpty()) return QString::fromLocal8Bit(dir);
  return QFileInfo(QStringLiteral("/var/lock")).isDir() ? QStringLiteral("/var/lock") : QStringLiteral("/run/lock");
}

// UUCP lock name: the device path below /dev with "/" as "_".
QString LockFileFor(const QString& device) {
  // Symbolic links are resolved first, so that two names of one device share one lock: /dev/pts/3
  // gives LCK..pts_3. A path that does not exist is taken as given.
  QString name = QFileInfo(device).canonicalFilePath();
  if (name.isEmpty()) name = device;
  if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return LockDir() + QStringLiteral("/LCK..") + name;
}

// Signal 0 only tests for the process; EPERM means it exists but belongs to another user. Numbers
// of 0 and below are kept out because kill() would take them for process groups.
bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Takes the UUCP lock for `device`: empty, or why not. A lock left by a process that is gone is
// taken over, unless the lock folder keeps it (a sticky folder and another user's file). A lock
// folder we cannot write is no lock at all.
struct TLockProblem {
  // ecOK also when the lock folder cannot be used, in which case Open() relies on flock() and
  // TIOCEXCL.
  int code = ecOK;
  QString text;
};

// O_EXCL makes creating the file the test itself, so two processes cannot both succeed. The first
// round may find a stale lock and remove it, the second then creates ours; if someone else was
// quicker, the port counts as in use.
TLockProblem TakeLock(const QString& path, const QString& device) {
  const QByteArray file = QFile::encodeName(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // The usual UUCP form that other serial programs read: the process number as text,
      // right-aligned to ten characters, and a line feed.
      const QByteArray pid = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
      const bool written = ::write(fd, pid.constData(), pid.size()) == pid.size();
      ::close(fd);
      if (written) return {};
      return {ecBadHandle, QStringLiteral("%1: cannot write the lock file %2").arg(device, path)};
    }
    if (errno != EEXIST) {
      if (errno == EACCES || errno == EROFS || errno == ENOENT) return {};
      return {ecBadHandle, QStringLiteral("%1: cannot make the lock file %2: %3").arg(device, path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) return {ecBadHandle, QStringLiteral("%1 is in use").arg(device)};
    const pid_t holder = static_cast<pid_t>(old.read(64).trimmed().toLong());
    old.close();
    if (ProcessAlive(holder)) return {ecBadHandle, QStringLiteral("%1 is in use").arg(device)};
    // ENOENT is as good as success: another process has already removed the stale file, and the
    // next round tries again.
    if (::unlink(file.constData()) != 0 && errno != ENOENT) {
      struct stat st {};
      const bool known = ::stat(file.constData(), &st) == 0;
      const passwd* user = known ? ::getpwuid(st.st_uid) : nullptr;
      const QString owner = user ? QString::fromLocal8Bit(user->pw_name)
                                 : known ? QString::number(st.st_uid) : QStringLiteral("another user");
      return {ecStaleLock, QStringLiteral("%1 is locked by a stale lock file of user %2, whose process %3 has ended.\r\n"
                                          "Ask that user or the administrator to remove %4")
                               .arg(device, owner, QString::number(holder), path)};
    }
  }
  return {ecBadHandle, QStringLiteral("%1 is in use").arg(device)};
}

}  // namespace

// The caller makes sure that n fits in Free(); nothing is checked here, and more would overwrite
// the oldest bytes. With size 16, head 14 and count 3, the next byte goes to (14 + 3) % 16 = 1.
void TFxComPort::Ring::Push(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) data[(head + count + i) % data.size()] = bytes[i];
  count += n;
}

// Takes the n oldest bytes; the caller checks that so many are there. A null target just discards
// them, as MoveData() does after a write.
void TFxComPort::Ring::Pop(uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (bytes) bytes[i] = data[head];
    head = (head + 1) % data.size();
  }
  count -= n;
}

// Keeps the oldest bytes in order. When the new size is smaller than the content, the newest bytes
// are lost.
void TFxComPort::Ring::Resize(size_t size) {
  std::vector<uint8_t> kept;
  const size_t n = std::min(count, size);
  kept.resize(n);
  for (size_t i = 0; i < n; ++i) kept[i] = At(i);
  data.assign(size, 0);
  head = 0;
  count = 0;
  Push(kept.data(), n);
}

TFxComPort::TFxComPort(QObject* owner) : QObject(owner) {}

TFxComPort::~TFxComPort() {
  Close();
  if (thread_.joinable()) thread_.join();
}

QString TFxComPort::DeviceName() const {
  // KW_COM1 names the device of port 1; without it, port 1 is /dev/ttyS0, as the device numbers
  // start at 0.
  const QByteArray env = qgetenv(QStringLiteral("KW_COM%1").arg(comNumber_).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStringLiteral("/dev/ttyS%1").arg(comNumber_ - 1);
}

// The rate is checked before anything changes, so a refused one leaves the port as it was. On a
// closed port the value waits for Open().
void TFxComPort::SetBaud(int baud) {
  if (SpeedOf(baud) == 0) throw EComPortError(ecBadArgument, QStringLiteral("Unsupported baud rate %1").arg(baud));
  std::lock_guard lock(mutex_);
  baud_ = baud;
  if (fd_ >= 0) ApplyLineSettings();
}

void TFxComPort::SetDataBits(int bits) {
  if (bits < 5 || bits > 8) throw EComPortError(ecBadArgument, QStringLiteral("Unsupported data bits %1").arg(bits));
  std::lock_guard lock(mutex_);
  dataBits_ = bits;
  if (fd_ >= 0) ApplyLineSettings();
}

void TFxComPort::SetStopBits(int bits) {
  if (bits != 1 && bits != 2) throw EComPortError(ecBadArgument, QStringLiteral("Unsupported stop bits %1").arg(bits));
  std::lock_guard lock(mutex_);
  stopBits_ = bits;
  if (fd_ >= 0) ApplyLineSettings();
}

void TFxComPort::SetParity(TParity parity) {
  std::lock_guard lock(mutex_);
  parity_ = parity;
  if (fd_ >= 0) ApplyLineSettings();
}

void TFxComPort::SetInSize(int bytes) {
  std::lock_guard lock(mutex_);
  // The ring is never smaller than 16 bytes, which also keeps the modulo in Ring off zero. The
  // size limits GetBlock() too: a request longer than the ring cannot be met.
  inSize_ = std::clamp(bytes, 16, kMaxRing);
  if (fd_ >= 0) in_.Resize(inSize_);
}

int TFxComPort::InSize() const {
  std::lock_guard lock(mutex_);
  return inSize_;
}

void TFxComPort::SetOutSize(int bytes) {
  std::lock_guard lock(mutex_);
  outSize_ = std::clamp(bytes, 16, kMaxRing);
  if (fd_ >= 0) out_.Resize(outSize_);
}

int TFxComPort::OutSize() const {
  std::lock_guard lock(mutex_);
  return outSize_;
}

void TFxComPort::SetHWFlowOptions(unsigned options) {
  std::lock_guard lock(mutex_);
  hwFlow_ = options;
}

unsigned TFxComPort::HWFlowOptions() const {
  std::lock_guard lock(mutex_);
  return hwFlow_;
}

void TFxComPort::SetSWFlowOptions(TSWFlowOptions options, int bufferFull, int bufferResume) {
  {
    std::lock_guard lock(mutex_);
    swFlow_ = options;
    // Zero or less keeps the earlier mark here, while SetBufferMarks() stores it, which brings
    // back the marks taken from the ring's size.
    if (bufferFull > 0) bufferFull_ = bufferFull;
    if (bufferResume > 0) bufferResume_ = bufferResume;
    // XON is ordinary data in these modes, so a stop left over from an XOFF would not be lifted
    // any more and output would hang.
    if (options == TSWFlowOptions::swfNone || options == TSWFlowOptions::swfReceive) transmitStopped_ = false;
    if (receiveStopped_ && (options == TSWFlowOptions::swfNone || options == TSWFlowOptions::swfTransmit)) {
      receiveStopped_ = false;
      if (hwFlow_ & hwfUseRTS) SetLine(TIOCM_RTS, rts_);
    }
  }
  Wake();
}

TSWFlowOptions TFxComPort::SWFlowOptions() const {
  std::lock_guard lock(mutex_);
  return swFlow_;
}

void TFxComPort::SetBufferMarks(int bufferFull, int bufferResume) {
  std::lock_guard lock(mutex_);
  bufferFull_ = bufferFull;
  bufferResume_ = bufferResume;
}

void TFxComPort::Open() {
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) return;
  const QString device = DeviceName();
  const QString lockFile = LockFileFor(device);
  if (const auto problem = TakeLock(lockFile, device); problem.code != ecOK) throw EComPortError(problem.code, problem.text);
  const QByteArray path = QFile::encodeName(device);
  // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from blocking
  // under the lock; O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  auto fail = [&](const QString& why) {
    // Saved first, as close() and unlink() may change errno before the message is made.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(QFile::encodeName(lockFile).constData());
    throw EComPortError(ecBadHandle, QStringLiteral("Cannot open %1: %2").arg(device, why.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : why));
  };
  if (fd < 0) fail({});
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) fail(QStringLiteral("not a serial device"));
  // A second guard beside the lock file, which also works where the lock folder cannot be written.
  // The kernel drops it when the descriptor is closed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(QStringLiteral("in use"));
  ::ioctl(fd, TIOCEXCL);
  // Set before the calls below, because ApplyLineSettings() and SetLine() work on fd_.
  fd_ = fd;
  lockFile_ = lockFile;
  ApplyLineSettings();
  in_.data.assign(inSize_, 0);
  in_.head = in_.count = 0;
  out_.data.assign(outSize_, 0);
  out_.head = out_.count = 0;
  flowChars_.clear();
  transmitStopped_ = receiveStopped_ = false;
  dtr_ = rts_ = true;
  SetLine(TIOCM_DTR, true);
  SetLine(TIOCM_RTS, true);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stop_ = false;
  suspended_ = false;
  // The lock is still held, and the new thread needs it before it can reach a handler;
  // dispatcherId_ is therefore set by the time Close() or Poll() compares it there.
  thread_ = std::thread([this] { Run(); });
  dispatcherId_ = thread_.get_id();
}

// From a handler this only asks for the stop, since a thread cannot join itself. From other
// threads it waits for the dispatcher to end, so the device is closed on return.
void TFxComPort::Close() {
  if (std::this_thread::get_id() == dispatcherId_) {
    stop_ = true;  // the dispatcher closes the device when the handler returns
    return;
  }
  stop_ = true;
  Wake();
  // Joined without the lock: the dispatcher needs it to finish its round and to close the device.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  CloseDevice();
}

// The caller holds the lock. A second call does nothing, which Close() counts on because Run() has
// usually closed the device already. Triggers and undelivered events end here, so handles do not
// outlast the opening; registered handlers stay.
void TFxComPort::CloseDevice() {
  if (fd_ < 0) return;
  // Exclusive use belongs to the terminal, not to our descriptor: while another process holds it
  // open it would outlast the close and shut out every user but root.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  ::unlink(QFile::encodeName(lockFile_).constData());
  lockFile_.clear();
  in_.count = out_.count = 0;
  flowChars_.clear();
  triggers_ = {};
  pending_.clear();
  availOn_ = newData_ = false;
  lineGone_ = false;
  dispatcherId_ = {};
  // Threads waiting in Poll() wake, see that fd_ is gone and return.
  inputArrived_.notify_all();
}

bool TFxComPort::Opened() const {
  std::lock_guard lock(mutex_);
  // False as soon as a stop is asked for, even while the dispatcher has yet to close the device.
  return fd_ >= 0 && !stop_;
}

bool TFxComPort::LineGone() const {
  std::lock_guard lock(mutex_);
  return lineGone_;
}

// Works on fd_ with the stored settings; the caller holds the lock. It starts from the device's
// present state and clears the size, parity and stop bits before setting them, as the old ones
// would otherwise mix with the new.
void TFxComPort::ApplyLineSettings() {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return;
  ::cfmakeraw(&tio);
  // CLOCAL makes the driver ignore the carrier line, so its loss does not hang the port up; CREAD
  // switches the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= dataBits_ == 5 ? CS5 : dataBits_ == 6 ? CS6 : dataBits_ == 7 ? CS7 : CS8;
  if (parity_ != TParity::pNone) tio.c_cflag |= PARENB | (parity_ == TParity::pOdd ? PARODD : 0);
  if (stopBits_ == 2) tio.c_cflag |= CSTOPB;
  // The kernel's own flow control stays off, like CRTSCTS above: MoveData() and
  // UpdateReceiveFlow() do that work, and the driver would swallow the XON and XOFF bytes they
  // look for.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, SpeedOf(baud_));
  ::cfsetospeed(&tio, SpeedOf(baud_));
  ::tcsetattr(fd_, TCSANOW, &tio);
}

// Moves bytes between the device and the rings; the caller holds the lock.
void TFxComPort::MarkLineGone() {
  // However often poll() reports the hang-up, one tmLineGone is queued per opening; CloseDevice()
  // clears the flag.
  if (lineGone_) return;
  lineGone_ = true;
  pending_.push_back({tmLineGone, 0});
  inputArrived_.notify_all();
  // Written directly, not through Wake(), because the caller already holds the lock that Wake()
  // takes.
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
  }
}

// A full ring proves nothing, as the device may hold input that found no room; the hang-up is
// believed once there is room and a read brought nothing.
void TFxComPort::NoteHangUp(short revents, bool readSome) {
  // A hung-up device goes on saying POLLIN, and reads as "nothing yet" once its last input is in.
  if ((revents & (POLLHUP | POLLERR)) && !readSome && in_.Free() > 0) MarkLineGone();
}

// Moves what it can both ways without waiting: input into the ring, then queued flow characters,
// then output. The caller holds the lock. The result tells whether the device gave bytes, flow
// characters included, which NoteHangUp() needs.
bool TFxComPort::MoveData() {
  if (fd_ < 0 || lineGone_) return false;
  uint8_t buffer[4096];
  const bool honourXoff = swFlow_ == TSWFlowOptions::swfTransmit || swFlow_ == TSWFlowOptions::swfBoth;
  bool readSome = false;
  while (in_.Free() > 0) {
    // Asking for no more than the ring's free space is what makes the unchecked Push() below
    // valid.
    const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, in_.Free()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    readSome = true;
    bool stored = false;
    for (ssize_t i = 0; i < n; ++i) {
      // XON and XOFF from the other side steer our output and are not stored, so in these modes
      // the reader does not see bytes 17 and 19.
      if (honourXoff && (buffer[i] == kXon || buffer[i] == kXoff)) {
        transmitStopped_ = buffer[i] == kXoff;
        continue;
      }
      in_.Push(&buffer[i], 1);
      stored = true;
    }
    if (stored) newData_ = true;
  }
  // Before the writing part, so that an XOFF it queues leaves in this same call.
  UpdateReceiveFlow();
  if (newData_) inputArrived_.notify_all();

  // These go out ahead of the data and even while the other side has stopped us; otherwise two
  // stopped ends could wait for each other. What cannot be written stays queued.
  while (!flowChars_.empty()) {
    const uint8_t c = flowChars_.front();
    if (::write(fd_, &c, 1) != 1) return readSome;
    flowChars_.pop_front();
  }
  if (transmitStopped_) return readSome;
  if ((hwFlow_ & hwfRequireCTS) && !(ReadLines() & msCTS)) return readSome;
  while (out_.count > 0) {
    // Up to the end of the storage at most, since write() takes one unbroken piece. With size 16,
    // head 12 and count 10, the first write offers 4 bytes and the next round the 6 at the start.
    const size_t first = std::min(out_.count, out_.data.size() - out_.head);
    const ssize_t n = ::write(fd_, out_.data.data() + out_.head, first);
    if (n <= 0) return readSome;
    out_.Pop(nullptr, static_cast<size_t>(n));
  }
  return readSome;
}

// Stops the sender at the upper mark and lets it go on at the lower one; the gap keeps it from
// switching at each byte. Without marks set, a ring of 4096 stops at 3072 and resumes at 1024. The
// caller holds the lock.
void TFxComPort::UpdateReceiveFlow() {
  const bool sendsXoff = swFlow_ == TSWFlowOptions::swfReceive || swFlow_ == TSWFlowOptions::swfBoth;
  const bool dropsRts = hwFlow_ & hwfUseRTS;
  if (!sendsXoff && !dropsRts) return;
  const size_t full = bufferFull_ > 0 ? size_t(bufferFull_) : in_.data.size() * 3 / 4;
  const size_t resume = bufferResume_ > 0 ? size_t(bufferResume_) : in_.data.size() / 4;
  if (!receiveStopped_ && in_.count >= full) {
    receiveStopped_ = true;
    if (sendsXoff) flowChars_.push_back(kXoff);
    if (dropsRts) SetLine(TIOCM_RTS, false);
  } else if (receiveStopped_ && in_.count <= resume) {
    receiveStopped_ = false;
    if (sendsXoff) flowChars_.push_back(kXon);
    // Back to what the user asked for with SetRTS(), which may be off.
    if (dropsRts) SetLine(TIOCM_RTS, rts_);
  }
}

// The sleep for the next poll(): none when events can be delivered, else until the next timer. A
// timer due in 35 ms beside an armed modem trigger gives 20.
int TFxComPort::PollTimeoutMs() const {
  if (!suspended_ && !pending_.empty()) return 0;
  // The ceiling bounds how late the loop notices changes made without a wake, such as input
  // another thread fetched through InBuffUsed().
  int64_t timeout = 100;
  const int64_t now = NowMs();
  for (const Trigger& t : triggers_)
    if (t.type == Trigger::Type::Timer && t.armed) timeout = std::min(timeout, std::max<int64_t>(0, t.deadlineMs - now));
  // Modem line changes do not wake poll(), so they have to be looked at every 20 ms.
  for (const Trigger& t : triggers_)
    if (t.type == Trigger::Type::Status && t.armed && t.kind == TStatusTriggerKind::ModemStatus) timeout = std::min<int64_t>(timeout, 20);
  return static_cast<int>(timeout);
}

void TFxComPort::Run() {
  bool hungUp = false;
  while (!stop_) {
    ++rounds_;
    pollfd fds[2]{};
    int timeout = 0;
    {
      std::lock_guard lock(mutex_);
      fds[0].fd = lineGone_ ? -1 : fd_;
      // Watched just while there is room, as unread input would otherwise end each poll() at once.
      // The same goes for POLLOUT, which an idle port nearly always reports.
      if (in_.Free() > 0) fds[0].events |= POLLIN;
      if ((out_.count > 0 && !transmitStopped_) || !flowChars_.empty()) fds[0].events |= POLLOUT;
      fds[1].fd = wakeFd_;
      fds[1].events = POLLIN;
      timeout = PollTimeoutMs();
      // Hung up with input still to take: the ring has to drain first.
      if (hungUp) timeout = std::min(timeout, 20);
    }
    ::poll(fds, 2, timeout);
    // Reading resets the counter; left as it is, it would end the following polls at once.
    if (fds[1].revents & POLLIN) {
      uint64_t value;
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &value, sizeof value);
    }
    // A device that is gone is no longer watched, or this loop would never sleep.
    hungUp = fds[0].revents & (POLLHUP | POLLERR);
    size_t due = 0;
    {
      std::lock_guard lock(mutex_);
      NoteHangUp(fds[0].revents, MoveData());
      if (lineGone_) hungUp = false;
      if (!suspended_) {
        CollectEvents();
        due = pending_.size();
      }
    }
    // Events posted meanwhile wait for the next round, as the data they may speak of.
    while (due-- > 0 && !stop_ && DispatchNext()) {
    }
  }
  // Close() from a handler leaves the closing to this thread.
  std::lock_guard lock(mutex_);
  CloseDevice();
}

// Turns what the data and the clock say into events; the caller holds the lock.
void TFxComPort::CollectEvents() {
  // newData_ is cleared with the event, so input is announced when it arrives and not again in
  // each round.
  if (availOn_ && newData_ && in_.count > 0) {
    pending_.push_back({tmAvail, 0});
    newData_ = false;
  }
  const int64_t now = NowMs();
  unsigned lines = 0;
  bool linesRead = false;
  for (int handle = 1; handle <= kMaxTriggers; ++handle) {
    Trigger& t = triggers_[handle];
    if (!t.armed) continue;
    bool fired = false;
    if (t.type == Trigger::Type::Timer) {
      fired = now >= t.deadlineMs;
    } else if (t.kind == TStatusTriggerKind::OutFree) {
      fired = out_.Free() >= size_t(t.value);
    } else if (t.kind == TStatusTriggerKind::OutUsed) {
      fired = out_.count <= size_t(t.value);
    } else {
      // The lines are read once per round at most, so the triggers of a round compare with the
      // same state.
      if (!linesRead) lines = ReadLines(), linesRead = true;
      // Fires when a line in the mask t.value differs from its state at arming, in either
      // direction.
      fired = ((lines ^ t.lastLines) & unsigned(t.value)) != 0;
    }
    if (!fired) continue;
    // A trigger fires once; SetTimerTrigger() or SetStatusTrigger() arms it again.
    t.armed = false;
    pending_.push_back({t.type == Trigger::Type::Timer ? tmTimer : tmStatus, handle});
  }
}

bool TFxComPort::DispatchNext() {
  Event event{};
  std::vector<TEventHandler> handlers;
  size_t before = 0;
  {
    // Whether to deliver and to whom is settled in one step: a suspend, or a handler added under
    // one, takes effect before the next event of a batch already taken.
    std::lock_guard lock(mutex_);
    if (suspended_ || pending_.empty()) return false;
    event = pending_.front();
    pending_.pop_front();
    handlers.reserve(handlers_.size());
    // The handlers are copied so that they can run without the lock, add or remove handlers and
    // call the port. A change to the list counts from the next event.
    for (const auto& [id, handler] : handlers_) handlers.push_back(handler);
    before = in_.count;
  }
  for (const TEventHandler& handler : handlers) handler(*this, event.message, event.trigger);
  int count = 0;
  {
    // With 10 bytes before and 4 left, tmAvail comes again. With all 10 left it waits for new
    // input, so a handler waiting for a longer block is not called in a loop.
    std::lock_guard lock(mutex_);
    // A handler that took some characters but left others hears of them again.
    if (event.message == tmAvail && in_.count > 0 && in_.count < before) newData_ = true;
    count = static_cast<int>(in_.count);
  }
  AnnounceOnMainThread(event, count);
  return true;
}

// Runs on the dispatcher thread and posts the callback to the main thread. The posted call first
// checks alive_ and the callback again, as the port may be destroyed or the callback cleared
// before its turn. Events of other kinds reach just the registered handlers.
void TFxComPort::AnnounceOnMainThread(const Event& event, int count) {
  if (!QCoreApplication::instance()) return;
  std::weak_ptr<int> alive = alive_;
  if (event.message == tmAvail && OnTriggerAvail)
    kw::core::PostToMainThread([this, alive, count] { if (alive.lock() && OnTriggerAvail) OnTriggerAvail(count); });
  if (event.message == tmTimer && OnTriggerTimer)
    kw::core::PostToMainThread([this, alive, h = event.trigger] { if (alive.lock() && OnTriggerTimer) OnTriggerTimer(h); });
  if (event.message == tmStatus && OnTriggerStatus)
    kw::core::PostToMainThread([this, alive, h = event.trigger] { if (alive.lock() && OnTriggerStatus) OnTriggerStatus(h); });
}

// Takes the lock itself, so callers let go of theirs first. On a closed port it does nothing.
void TFxComPort::Wake() {
  std::lock_guard lock(mutex_);
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
}

bool TFxComPort::CharReady() const { return InBuffUsed() > 0; }

int TFxComPort::InBuffUsed() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return 0;
  // Fetches what the driver holds, so the count is up to date even between two rounds of the
  // dispatcher.
  const_cast<TFxComPort*>(this)->MoveData();
  return static_cast<int>(in_.count);
}

int TFxComPort::GetChar(uint8_t& c) { return GetBlock(&c, 1); }

// Looks at the n-th waiting byte, counted from 1, and leaves it there. Unlike GetBlock() it does
// not fetch from the device, so just bytes already in the ring count.
int TFxComPort::PeekChar(uint8_t& c, int n) const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return ecBadHandle;
  if (n < 1) return ecBadArgument;
  if (in_.count < size_t(n)) return ecBufferIsEmpty;
  c = in_.At(n - 1);
  return ecOK;
}

// All or nothing: asking for 10 bytes with 6 waiting gives ecBufferIsEmpty and leaves the 6 in
// place. The device is asked for more only when the ring falls short.
int TFxComPort::GetBlock(uint8_t* data, int length) {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return ecBadHandle;
    if (length < 0) return ecBadArgument;
    if (in_.count < size_t(length)) MoveData();
    if (in_.count < size_t(length)) return ecBufferIsEmpty;
    in_.Pop(data, length);
    // Taking bytes matters to flow control just while the sender is stopped. Then the lower mark
    // may be reached and an XON queued, which the wake-up below gets sent.
    if (!receiveStopped_) return ecOK;
    UpdateReceiveFlow();
  }
  Wake();
  return ecOK;
}

int TFxComPort::PutChar(uint8_t c) { return PutBlock(&c, 1); }

int TFxComPort::PutString(const QByteArray& text) {
  return PutBlock(reinterpret_cast<const uint8_t*>(text.constData()), static_cast<int>(text.size()));
}

// All or nothing as well: a block that does not fit even after pushing out waiting output is
// refused whole. ecOK means queued, not sent; the dispatcher writes what the device does not take
// now.
int TFxComPort::PutBlock(const uint8_t* data, int length) {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return ecBadHandle;
    if (length < 0) return ecBadArgument;
    if (out_.Free() < size_t(length)) MoveData();
    if (out_.Free() < size_t(length)) return ecOutputBufferTooSmall;
    out_.Push(data, length);
    MoveData();
  }
  Wake();
  return ecOK;
}

int TFxComPort::OutBuffUsed() const {
  std::lock_guard lock(mutex_);
  return fd_ < 0 ? 0 : static_cast<int>(out_.count);
}

int TFxComPort::OutBuffFree() const {
  std::lock_guard lock(mutex_);
  return fd_ < 0 ? 0 : static_cast<int>(out_.Free());
}

void TFxComPort::FlushInBuffer() {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    in_.Pop(nullptr, in_.count);
    newData_ = false;
    // The empty ring is below the lower mark, so a stopped sender is let go; the wake-up sends the
    // XON.
    UpdateReceiveFlow();
  }
  Wake();
}

void TFxComPort::FlushOutBuffer() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  ::tcflush(fd_, TCOFLUSH);
  out_.Pop(nullptr, out_.count);
}

// Waits up to `ms` for input and tells whether the ring holds some. With 0 or less it looks once.
// It also returns early when the port closes or the line is gone.
bool TFxComPort::Poll(int ms) {
  const int64_t deadline = NowMs() + ms;
  std::unique_lock lock(mutex_);
  for (;;) {
    MoveData();
    if (fd_ < 0 || lineGone_) return in_.count > 0;
    if (in_.count > 0) return true;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (std::this_thread::get_id() == dispatcherId_) {
      // The dispatcher itself waits: nobody else moves the data.
      pollfd fd{fd_, POLLIN, 0};
      // Released during the sleep so that other threads can use the port.
      lock.unlock();
      ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 10)));
      lock.lock();
      if (fd_ >= 0) NoteHangUp(fd.revents, MoveData());
    } else {
      // MoveData() signals this when the dispatcher brings input; the short slices make the loop
      // look for itself every 10 ms too.
      inputArrived_.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(left, 10)));
    }
  }
}

void TFxComPort::SetLine(int bit, bool on) {
  if (fd_ < 0) return;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);  // a pseudo-terminal has no lines: ignored
}

unsigned TFxComPort::ReadLines() const {
  int bits = 0;
  // Without readable lines, as on a pseudo-terminal, CTS counts as on; otherwise output that
  // requires CTS would not start there.
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) return msCTS;
  unsigned lines = 0;
  if (bits & TIOCM_CTS) lines |= msCTS;
  if (bits & TIOCM_DSR) lines |= msDSR;
  if (bits & TIOCM_RNG) lines |= msRI;
  if (bits & TIOCM_CAR) lines |= msDCD;
  return lines;
}

void TFxComPort::SetDTR(bool on) {
  std::lock_guard lock(mutex_);
  dtr_ = on;
  SetLine(TIOCM_DTR, on);
}

void TFxComPort::SetRTS(bool on) {
  std::lock_guard lock(mutex_);
  rts_ = on;
  // While flow control holds RTS down, the wish is only remembered; UpdateReceiveFlow() applies it
  // when the sender may go on.
  if (!receiveStopped_ || !(hwFlow_ & hwfUseRTS)) SetLine(TIOCM_RTS, on);
}

bool TFxComPort::DTR() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool TFxComPort::RTS() const {
  std::lock_guard lock(mutex_);
  // Tells the line's effective state: off while flow control holds it down, even if SetRTS() asked
  // for on.
  return rts_ && !(receiveStopped_ && (hwFlow_ & hwfUseRTS));
}

bool TFxComPort::CTS() const {
  std::lock_guard lock(mutex_);
  return ReadLines() & msCTS;
}

bool TFxComPort::DCD() const {
  std::lock_guard lock(mutex_);
  return ReadLines() & msDCD;
}

void TFxComPort::SetAvailNotification(bool on) {
  {
    std::lock_guard lock(mutex_);
    availOn_ = on;
    // Input that is already waiting counts as new, or its reader would hear nothing until more
    // came.
    if (on && in_.count > 0) newData_ = true;
  }
  Wake();
}

int TFxComPort::AddTimerTrigger() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return ecBadHandle;
  // Handles are places in the table and start at 1; a removed one is given out again.
  for (int handle = 1; handle <= kMaxTriggers; ++handle) {
    if (triggers_[handle].type != Trigger::Type::None) continue;
    triggers_[handle] = Trigger{};
    triggers_[handle].type = Trigger::Type::Timer;
    return handle;
  }
  return ecNoMoreTriggers;
}

int TFxComPort::AddStatusTrigger(TStatusTriggerKind kind) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return ecBadHandle;
  for (int handle = 1; handle <= kMaxTriggers; ++handle) {
    if (triggers_[handle].type != Trigger::Type::None) continue;
    triggers_[handle] = Trigger{};
    triggers_[handle].type = Trigger::Type::Status;
    triggers_[handle].kind = kind;
    return handle;
  }
  return ecNoMoreTriggers;
}

int TFxComPort::RemoveTrigger(int handle) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return ecBadHandle;
  if (handle < 1 || handle > kMaxTriggers || triggers_[handle].type == Trigger::Type::None) return ecBadArgument;
  triggers_[handle] = Trigger{};
  // Events the trigger has already queued go with it, as a later trigger under the same handle
  // would receive them.
  for (auto it = pending_.begin(); it != pending_.end();)
    it = it->trigger == handle && it->message != tmAvail ? pending_.erase(it) : it + 1;
  return ecOK;
}

int TFxComPort::SetTimerTrigger(int handle, int ticks, bool activate) {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return ecBadHandle;
    if (handle < 1 || handle > kMaxTriggers || triggers_[handle].type != Trigger::Type::Timer) return ecBadArgument;
    Trigger& t = triggers_[handle];
    t.armed = activate;
    // Counted from now, so a further call restarts the timer. Negative ticks count as 0 and fire
    // in the next round; the 64-bit product cannot overflow for large tick counts.
    t.deadlineMs = NowMs() + int64_t(std::max(ticks, 0)) * kTickMs;
  }
  Wake();
  return ecOK;
}

int TFxComPort::SetStatusTrigger(int handle, int value, bool activate) {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return ecBadHandle;
    if (handle < 1 || handle > kMaxTriggers || triggers_[handle].type != Trigger::Type::Status) return ecBadArgument;
    Trigger& t = triggers_[handle];
    t.armed = activate;
    t.value = value;
    // The state that CollectEvents() compares with, so changes count from this moment.
    if (t.kind == TStatusTriggerKind::ModemStatus) t.lastLines = ReadLines();
  }
  Wake();
  return ecOK;
}

int TFxComPort::RegisterEventHandler(TEventHandler handler) {
  std::lock_guard lock(mutex_);
  // Numbers are not reused, so an old id cannot remove a later handler. Handlers stay registered
  // when the port closes.
  const int id = nextHandlerId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void TFxComPort::DeregisterEventHandler(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void TFxComPort::PostEvent(unsigned message, int trigger) {
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // Joins the same queue as the port's own events and so keeps its place among them; while
    // dispatching is suspended it waits.
    pending_.push_back({message, trigger});
  }
  Wake();
}

// Bytes keep moving while suspended, but no event is collected or delivered. The earlier state is
// returned so that nested callers can put it back.
bool TFxComPort::SetDispatchSuspended(bool suspended) {
  bool previous;
  {
    std::lock_guard lock(mutex_);
    previous = suspended_;
    suspended_ = suspended;
    // Input that came meanwhile, or whose notice is long past, is announced again after the
    // resume.
    if (!suspended && in_.count > 0) newData_ = true;
  }
  Wake();
  return previous;
}

}  // namespace kw::serial
