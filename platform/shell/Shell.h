#pragma once
// Running other programs and handing files and addresses to the desktop. A program is always given
// as a path and an argument list, never as a command string, so no argument can change what runs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace kw::shell {

enum class TShowMode {
  Hidden,   // no window: standard input is /dev/null, error output is discarded
  Visible,  // in the desktop's terminal emulator, where the program may ask the user
};

struct TRunRequest {
  QString Program;
  QStringList Arguments;
  TShowMode Show = TShowMode::Hidden;
  // A run that reads, writes and computes nothing for this long is stopped; one at work runs on.
  // -1: wait as long as it takes.
  int TimeLimitMs = -1;
  // Standard output goes into this file (created or emptied); empty: discarded when hidden, the
  // terminal when visible.
  QString OutputFile;
  // Given to the program through a pipe whose descriptor number is put in the environment variable
  // SecretFdVariable (when named) and in place of every argument equal to kSecretFdArgument, so that
  // a pass phrase never shows in the argument list. Empty: no pipe.
  QByteArray Secret;
  QString SecretFdVariable;
  // Asked while the program runs; once it answers true the run is stopped with its children. With
  // it the user's input reaches the windows during the wait, so that their Cancel can be pressed;
  // without it the input is held until the run ends.
  std::function<bool()> Canceled;
};

// The argument that stands for the secret pipe's descriptor number.
inline constexpr char kSecretFdArgument[] = "%SECRET-FD%";

struct TRunResult {
  bool Started = false;   // false: the program (or the terminal) could not be started
  bool TimedOut = false;  // it did nothing for the time limit and was killed with its children
  bool Canceled = false;  // Canceled answered true and it was killed with its children
  int ExitCode = -1;      // the program's exit code; -1 when it did not end by itself
};

// Runs the request's program and waits for it. A visible run starts $KW_TERMINAL, else
// x-terminal-emulator, else xterm, with "-e" and a small sh script that runs the program (its
// arguments passed as the script's own arguments, never spliced into it) and reports the exit code;
// the terminal must stay in the foreground until the program ends. On the main thread the event
// loop runs meanwhile, hidden or visible, so the windows keep painting. Never throws for the
// program's failures; throws std::runtime_error when no temporary file can be made.
TRunResult RunAndWait(const TRunRequest& request);

// Opens a file path or an address with the desktop's handler, as a double-click would. When
// $KW_OPEN_PROGRAM is set, that program is started with `fileOrAddress` as its one argument instead.
// The handler is left running on its own: never waited for, never stopped. False when nothing could
// be started.
bool OpenDocument(const QString& fileOrAddress);

// Opens a help page of the program folder as OpenDocument does. Empty when it was opened, else the
// message for the user, which tells a missing page from a computer with nothing to show it.
QString OpenHelpPage(const QString& page);

}  // namespace kw::shell
