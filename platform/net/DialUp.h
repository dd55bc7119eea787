#pragma once
// Dial-up connections as pppd sees them: a connection ("phone-book entry") is a peer file in
// $KW_PPP_PEERS, else /etc/ppp/peers. Dialling runs `pon NAME` and hanging up `poff NAME` (or the
// programs $KW_PPP_ON and $KW_PPP_OFF name), with the name as an argument of its own. A connection
// is up while a ppp interface is up; when $KW_PPP_STATE names a file, the connections up are the
// names listed in it, one a line, instead.
//
// The component watches the state once a second (CheckStatus) and reports a connection coming up
// through OnStatusChange and one going down through OnDisconnected. The watch waits for long
// actions, its own dialling and hanging up among them: a change they make is told after them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/core/Timer.h"

namespace kw::net {

class ERasError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class TagRas : public QObject {
 public:
  TagRas();

  // The entry Connect dials and HangUp ends.
  QString Service;
  // Free for the owner (the connect button keeps 1 here while its connection is meant to be up).
  int Tag = 0;
  // How long Connect waits for the connection to come up, in seconds.
  int TimeOut = 60;
  std::function<void(QObject* sender, const QString& status)> OnStatusChange;
  std::function<void(QObject* sender)> OnDisconnected;

  // The entries defined on the system, sorted by name; empty when there are none.
  static QStringList PhoneBook();
  // The connections up now: their peer names where known, else their interface names.
  static QStringList ActiveConnections();

  // Dials Service and waits, handling events, until it is up. Throws ERasError when the dialler
  // cannot be started or fails, on Cancel and on time-out; a connection that did not come up is
  // hung up again.
  void Connect();
  // Hangs up Service, waiting for the hang-up program with events handled; throws ERasError when
  // it cannot be started or fails.
  void HangUp();
  // Ends a running Connect.
  void Cancel() { canceled_ = true; }
  // Compares the state with the last one seen and reports a change.
  void CheckStatus();

 private:
  void Status(const QString& text);
  // Runs pon or poff for `name`; a run given `canceled` stops once it answers true.
  static void Run(const char* variable, const char* program, const QString& name,
                  std::function<bool()> canceled = {});

  kw::core::TTimer poll_;
  bool connected_ = false;
  bool connecting_ = false;
  bool canceled_ = false;
};

}  // namespace kw::net
