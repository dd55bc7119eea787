// Opens a fax port as the program does for a fax: the busy check opens and closes it, then the fax
// transfer opens it again. Run as another user by the tests; prints "OK" or the error.
//
//   kw_port_user COMNUMBER

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "platform/serial/ComPort.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const int com = QByteArray(argv[1]).toInt();
  try {
    kw::serial::TFxComPort probe;
    probe.SetComNumber(com);
    probe.Open();
    probe.Close();
    kw::serial::TFxComPort port;
    port.SetComNumber(com);
    port.Open();
    port.Close();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}
