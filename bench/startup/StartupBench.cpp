// Start-up time of kwoffice beside the floor, a Qt Widgets program that shows one maximised empty
// window: from launching the program to the first drawing into its main window, on a private Xvfb
// server. The drawing is seen through the X Damage extension, so neither program is changed for it.
// kwoffice runs from a fresh copy of the build's program folder with the shipped Data folder, once
// with its mail store empty and once holding many messages (rows and message files), so start-up
// is seen to not grow with the mail kept. The three programs take turns; medians are compared.
// Before that, each kwoffice is launched once on its new store (its files still open to others, as
// copied in) and its memory read once its start-up work is over: it must not grow with the messages.
// usage: bench_startup [launches, default 15] [stored messages, default 80000]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
  std::exit(1);
}

// A child process started with an argument list and an environment; killed and reaped when freed.
class TChild {
 public:
  TChild(const std::vector<std::string>& argv, const QStringList& environment,
         const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString& e : environment) envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> env;
    for (QByteArray& e : envBytes) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], actions, nullptr, args.data(), env.data()) != 0)
      Fail("cannot start " + argv[0]);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }
  bool Running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A private X server; its display name is known once it is ready.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    server_ = std::make_unique<TChild>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        QProcessEnvironment::systemEnvironment().toStringList(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) Fail("Xvfb did not start (is the xvfb package installed?)");
    display_ = ":" + number;
  }
  const std::string& Display() const { return display_; }

 private:
  std::unique_ptr<TChild> server_;
  std::string display_;
};

// Watches every top-level window created on the display and reports the first drawing into the
// window whose title is the one waited for.
class TPaintWatch {
 public:
  explicit TPaintWatch(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) Fail("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present) Fail("the X server has no Damage extension");
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = Atom("_NET_WM_NAME");
    xcb_flush(connection_);
  }
  TPaintWatch(const TPaintWatch&) = delete;
  TPaintWatch& operator=(const TPaintWatch&) = delete;
  ~TPaintWatch() { xcb_disconnect(connection_); }

  // Waits until a window titled `title` is drawn into; returns that moment. Fails when `child`
  // ends first or after 60 seconds.
  Clock::time_point WaitForPaint(const QByteArray& title, const TChild& child) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool found = Handle(event, title);
        free(event);
        if (found) return Clock::now();
      }
      if (xcb_connection_has_error(connection_)) Fail("the X connection broke");
      if (!child.Running()) Fail("the program ended before its window was drawn");
      poll(&fd, 1, 100);
    }
    Fail("no window titled \"" + title.toStdString() + "\" was drawn within 60 seconds");
  }

  // Forgets the windows of the last run.
  void Reset() {
    Sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
  }

 private:
  void Sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
    if (!reply) Fail(std::string("cannot intern ") + name);
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
  }

  QByteArray Title(xcb_window_t window) {
    for (xcb_atom_t property : {netWmName_, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
      auto* reply = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
      if (!reply) continue;
      const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
      free(reply);
      if (!value.isEmpty()) return value;
    }
    return {};
  }

  // True when `event` is the first drawing into the window titled `title`.
  bool Handle(xcb_generic_event_t* event, const QByteArray& title) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      // Watched from its creation, before anything can be drawn into it.
      const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
      xcb_damage_create(connection_, xcb_generate_id(connection_), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      xcb_flush(connection_);
      return false;
    }
    if (type != damageEvent_) return false;
    const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
    if (Title(damaged->drawable) == title) return true;
    xcb_damage_subtract(connection_, damaged->damage, XCB_NONE, XCB_NONE);
    xcb_flush(connection_);
    return false;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  uint8_t damageEvent_;
  xcb_atom_t netWmName_;
};

// A fresh program folder: the program files (the start and the program body it loads) and the shipped
// Data folder copied, the rest linked.
void PrepareProgramFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString target = to + '/' + entry.fileName();
    if (entry.fileName() == QLatin1String("kwoffice") || entry.fileName() == QLatin1String("kwoffice-main.so")) {
      if (!QFile::copy(entry.filePath(), target)) Fail("cannot copy the program");
    } else if (entry.fileName() == QLatin1String("Data")) {
      QDir().mkpath(target);
      for (const QFileInfo& file : QDir(entry.filePath()).entryInfoList(QDir::Files))
        if (!QFile::copy(file.filePath(), target + '/' + file.fileName())) Fail("cannot copy the Data folder");
    } else if (entry.fileName() != QLatin1String("engine.cfg")) {
      QFile::link(entry.filePath(), target);
    }
  }
  if (!QFileInfo::exists(to + "/kwoffice") || !QFileInfo::exists(to + "/Data/kwoffice.db"))
    Fail("build kwoffice and its Data folder first");
}

// Stores `count` messages in the program folder `app`: rows of the email table, three folders of
// them, and a small message file each, as the mail client leaves them.
void StoreMessages(const QString& app, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open((app + "/Data/kwoffice.db").toUtf8().constData(), &db) != SQLITE_OK) Fail("cannot open the database");
  const QByteArray sql = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject) "
      "SELECT i, CASE i % 10 WHEN 0 THEN 'Sent' WHEN 1 THEN 'Trash' ELSE 'InBox' END, 'Sender', "
      "'user' || (i % 997) || '@mail.test', date('2000-01-01', '+' || (i % 3000) || ' days'), "
      "time(i * 37 % 86400, 'unixepoch'), 'Subject ' || i FROM n;").arg(count).toUtf8();
  char* error = nullptr;
  if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) Fail(error);
  sqlite3_close(db);
  QDir().mkpath(app + "/Mail");
  for (int i = 1; i <= count; ++i) {
    QFile file(app + QStringLiteral("/Mail/jm%1").arg(i));
    if (!file.open(QIODevice::WriteOnly)) Fail("cannot write a message file");
    file.write(QStringLiteral("From: user%1@mail.test\r\nSubject: Subject %1\r\n\r\nText\r\n").arg(i).toUtf8());
  }
}

struct TProgram {
  const char* label;
  std::string path;
  QByteArray title;
  std::vector<double> seconds;
  QString app;  // kwoffice's program folder
};

// A memory figure of process `pid` in kB ("VmRSS", "VmHWM"), from its status; 0 when it cannot be read.
long StatusKb(pid_t pid, const QByteArray& field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Resident memory once the program's work after the first drawing is over: read each half second
// until it has not moved by more than 64 kB for three seconds (or for a minute at most).
long SettledResidentKb(const TChild& child) {
  long last = StatusKb(child.Pid(), "VmRSS");
  int steady = 0;
  for (int i = 0; i < 120 && steady < 6; ++i) {
    usleep(500000);
    if (!child.Running()) Fail("the program ended before its memory was read");
    const long now = StatusKb(child.Pid(), "VmRSS");
    steady = std::labs(now - last) <= 64 ? steady + 1 : 0;
    last = now;
  }
  return last;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int messages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 80000;
  QTemporaryDir work;
  if (!work.isValid()) Fail("no temporary folder");
  // Each kwoffice has a folder and an engine configuration of its own.
  const QString apps[] = {work.path() + "/empty", work.path() + "/stored"};
  for (const QString& app : apps) {
    PrepareProgramFolder(QStringLiteral(KW_APPDIR), app);
    QFile config(app + "/engine.cfg");
    if (!config.open(QIODevice::WriteOnly)) Fail("cannot write the alias file");
    config.write(("[Aliases]\nZazizo=" + app + "/Data\n").toUtf8());
  }
  StoreMessages(apps[1], messages);
  QDir().mkpath(work.path() + "/tmp");
  QDir().mkpath(work.path() + "/runtime");
  QFile::setPermissions(work.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TXvfb xvfb;
  TPaintWatch watch(xvfb.Display());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.Display()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("KW_REGISTRY_ROOT"), work.path() + "/registry");
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + "/config");
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path() + "/runtime");
  // Its own lock and instance socket: a kwoffice running elsewhere must not take the launch over.
  environment.insert(QStringLiteral("TMPDIR"), work.path() + "/tmp");
  const std::string stored = "kwoffice, " + std::to_string(messages) + " messages";
  TProgram programs[] = {{"minimal Qt Widgets window", KW_FLOOR_PROGRAM, "Minimal window", {}, {}},
                         {"kwoffice, no messages", (apps[0] + "/kwoffice").toStdString(), " Ze Ruzava 1.5", {}, apps[0]},
                         {stored.c_str(), (apps[1] + "/kwoffice").toStdString(), " Ze Ruzava 1.5", {}, apps[1]}};
  std::printf("Memory of kwoffice's first start on its store, once its start-up work is over:\n");
  std::printf("  %-28s %8s %8s\n", "", "resident", "peak");
  long residentKb[2] = {};
  for (int i = 1; i <= 2; ++i) {
    QProcessEnvironment own = environment;
    own.insert(QStringLiteral("KW_DBENGINE_CONFIG"), programs[i].app + "/engine.cfg");
    watch.Reset();
    TChild child({programs[i].path}, own.toStringList());
    watch.WaitForPaint(programs[i].title, child);
    residentKb[i - 1] = SettledResidentKb(child);
    std::printf("  %-28s %6.1fMB %6.1fMB\n", programs[i].label, residentKb[i - 1] / 1024.0,
                StatusKb(child.Pid(), "VmHWM") / 1024.0);
  }
  std::printf("  with %d messages - with none: %+.1f MB\n\n", messages, (residentKb[1] - residentKb[0]) / 1024.0);

  // One launch of each warms the file cache and leaves the store as a user has it after the first
  // start (its files made the user's alone); then they take turns.
  for (int round = -1; round < launches; ++round) {
    for (TProgram& program : programs) {
      QProcessEnvironment own = environment;
      if (!program.app.isEmpty()) own.insert(QStringLiteral("KW_DBENGINE_CONFIG"), program.app + "/engine.cfg");
      watch.Reset();
      const auto start = Clock::now();
      TChild child({program.path}, own.toStringList());
      const auto painted = watch.WaitForPaint(program.title, child);
      if (round >= 0) program.seconds.push_back(std::chrono::duration<double>(painted - start).count());
    }
  }

  std::printf("Launch to the first drawing of the main window (Xvfb 1280x1024, %d launches each):\n", launches);
  std::printf("  %-28s %8s %8s %8s\n", "", "median", "min", "max");
  for (const TProgram& program : programs) {
    const auto [low, high] = std::minmax_element(program.seconds.begin(), program.seconds.end());
    std::printf("  %-28s %7.3fs %7.3fs %7.3fs\n", program.label, Median(program.seconds), *low, *high);
  }
  std::printf("  kwoffice / minimal (medians): %.2f\n", Median(programs[1].seconds) / Median(programs[0].seconds));
  std::printf("  kwoffice with %d messages / with none (medians): %.2f\n", messages,
              Median(programs[2].seconds) / Median(programs[1].seconds));
  return 0;
}
