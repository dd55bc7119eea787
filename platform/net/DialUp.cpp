/*
 * Dials, hangs up and watches ppp links by running outside programs and reading the system's
 * state. ActiveConnections is the one source of that state: Connect polls it until the link is up,
 * and CheckStatus compares it with connected_ to find changes. Connect and HangUp both start their
 * program through Run, which turns a failed start or exit code into ERasError. connecting_ and the
 * long-action scopes keep the watch from reporting what Connect and HangUp do while they run.
 */
#include "platform/net/DialUp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "platform/core/EventWait.h"
#include "platform/core/LongAction.h"
#include "platform/shell/Shell.h"

#include <memory>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kw::net {

namespace {

// How long pon or poff may take to hand the work to pppd.
constexpr int kProgramLimitMs = 30000;

QString PeersFolder() {
  const QByteArray folder = qgetenv("KW_PPP_PEERS");
  return folder.isEmpty() ? QStringLiteral("/etc/ppp/peers") : QFile::decodeName(folder);
}

// The dial-up links (ppp interfaces) that are up, by interface name.
QStringList PppInterfacesUp() {
  QStringList up;
  const std::unique_ptr<struct if_nameindex, decltype(&if_freenameindex)> interfaces(if_nameindex(), &if_freenameindex);
  // The datagram socket carries no traffic; it is only the handle the flags ioctl needs, closed on
  // every return.
  struct TDescriptor {
    int fd;
    ~TDescriptor() {
      if (fd >= 0) ::close(fd);
    }
  } const probe{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (!interfaces || probe.fd < 0) return up;
  // The array has no count; an entry with index 0 ends it.
  for (const struct if_nameindex* i = interfaces.get(); i->if_index != 0; ++i) {
    if (qstrncmp(i->if_name, "ppp", 3) != 0) continue;
    ifreq request{};
    qstrncpy(request.ifr_name, i->if_name, IFNAMSIZ);
    if (ioctl(probe.fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP))
      up.append(QString::fromLocal8Bit(i->if_name));
  }
  return up;
}

// An unreadable file reads as empty, which callers take as "nothing known". The size is capped,
// not asked for, since files under /proc report a size of 0.
QByteArray ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(64 * 1024);
}

// The peer pppd was called for on `interface` ("pppd call NAME" wrote /run/<interface>.pid), else
// the interface's own name.
QString PeerOfInterface(const QString& interface) {
  const QByteArray pid = ReadSmallFile(QStringLiteral("/run/%1.pid").arg(interface)).split('\n').value(0).trimmed();
  bool number = false;
  pid.toInt(&number);
  if (!number) return interface;
  // The arguments are separated by zero bytes: "pppd\0call\0isp\0" splits into "pppd", "call",
  // "isp" and an empty tail, giving "isp". That tail is why an empty name after "call" is refused
  // below.
  const QList<QByteArray> arguments = ReadSmallFile(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid))).split('\0');
  const qsizetype call = arguments.indexOf("call");
  if (call < 0 || call + 1 >= arguments.size() || arguments[call + 1].isEmpty()) return interface;
  return QFile::decodeName(arguments[call + 1]);
}

}  // namespace

TagRas::TagRas() {
  poll_.SetWaitsForLongActions(true);
  poll_.OnTimer = [this] { CheckStatus(); };
  // Taken before the interval is set, so a link already up at construction is not reported as new.
  connected_ = !ActiveConnections().isEmpty();
  poll_.SetInterval(1000);
}

QStringList TagRas::PhoneBook() {
  return QDir(PeersFolder()).entryList(QDir::Files | QDir::Readable, QDir::Name);
}

QStringList TagRas::ActiveConnections() {
  QStringList names;
  const QByteArray state = qgetenv("KW_PPP_STATE");
  if (!state.isEmpty()) {
    for (const QByteArray& line : ReadSmallFile(QFile::decodeName(state)).split('\n'))
      if (!line.trimmed().isEmpty()) names.append(QString::fromUtf8(line.trimmed()));
    return names;
  }
  for (const QString& interface : PppInterfacesUp()) names.append(PeerOfInterface(interface));
  return names;
}

void TagRas::Run(const char* variable, const char* program, const QString& name, std::function<bool()> canceled) {
  const QByteArray chosen = qgetenv(variable);
  kw::shell::TRunRequest request;
  request.Program = chosen.isEmpty() ? QString::fromLatin1(program) : QFile::decodeName(chosen);
  request.Arguments = {name};
  request.TimeLimitMs = kProgramLimitMs;
  request.Canceled = std::move(canceled);
  const kw::shell::TRunResult result = kw::shell::RunAndWait(request);
  // Tested before the exit code, so a cancelled run is not reported as a failed one. Connect then
  // meets canceled_ in its wait loop.
  if (result.Canceled) return;  // the caller reports its own Cancel
  if (!result.Started) throw ERasError(QStringLiteral("Cannot start %1").arg(request.Program));
  if (result.ExitCode != 0)
    throw ERasError(QStringLiteral("%1 %2 failed (exit code %3)").arg(request.Program, name).arg(result.ExitCode));
}

void TagRas::Status(const QString& text) {
  if (OnStatusChange) OnStatusChange(this, text);
}

void TagRas::Connect() {
  if (Service.isEmpty()) throw ERasError(QStringLiteral("No dial up connection is chosen"));
  // The count matters when the new link's peer name is unknown: from {ppp0} to {ppp0, ppp1} the
  // size goes from 1 to 2 and ends the wait, though Service is not listed.
  const QStringList before = ActiveConnections();
  // A long action: the watch must not take the connection coming up for one made elsewhere.
  const kw::core::TLongActionScope action;
  canceled_ = false;
  connecting_ = true;
  // Clears connecting_ on a throw too; left set, it would silence CheckStatus for good.
  struct TEnd {
    bool& connecting;
    ~TEnd() { connecting = false; }
  } end{connecting_};
  Status(QStringLiteral("Dialing"));
  Run("KW_PPP_ON", "pon", Service, [this] { return canceled_; });
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    const QStringList now = ActiveConnections();
    if (now.contains(Service) || now.size() > before.size()) break;
    // The clock starts after the dial program has returned, so its own run time comes on top of
    // TimeOut.
    if (canceled_ || waited.elapsed() >= TimeOut * 1000LL) {
      try {
        // Run without the cancel test: after a Cancel canceled_ is still true and would stop the
        // hang-up as well.
        Run("KW_PPP_OFF", "poff", Service);
      } catch (const ERasError&) {
        // the dialling's own failure is the one to report
      }
      throw ERasError(canceled_ ? QStringLiteral("Dialing %1 was cancelled").arg(Service)
                                : QStringLiteral("%1 did not connect within %2 seconds").arg(Service).arg(TimeOut));
    }
    // Waits 100 ms between two looks at the state with events handled, so a Cancel from a button
    // gets through and ends the pause early.
    QEventLoop pause;
    bool paused = false;
    QTimer::singleShot(100, &pause, [&] {
      paused = true;
      pause.quit();
    });
    kw::core::RunLoopUntil(pause, [&] { return paused || canceled_; });
  }
  // Recorded here so that the next CheckStatus sees no change and does not report "Connected"
  // twice.
  connected_ = true;
  Status(QStringLiteral("Connected"));
}

// connected_ is left as it is, so a later CheckStatus tells OnDisconnected once no link is left.
void TagRas::HangUp() {
  // A long action: the watch must not report the user's own hang-up as a drop while it runs.
  const kw::core::TLongActionScope action;
  Run("KW_PPP_OFF", "poff", Service);
}

void TagRas::CheckStatus() {
  if (connecting_) return;
  const QStringList now = ActiveConnections();
  const bool up = !now.isEmpty();
  // Only the step between no link and some link counts: going from two links to one reports
  // nothing.
  if (up == connected_) return;
  connected_ = up;
  if (!up) {
    if (OnDisconnected) OnDisconnected(this);
    return;
  }
  // Names the link before the handler runs, so HangUp has an entry to end; a Service already
  // chosen is kept.
  if (Service.isEmpty()) Service = now.first();
  Status(QStringLiteral("Connected"));
}

}  // namespace kw::net
