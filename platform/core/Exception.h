#pragma once
// Root of the suite's exception families (zip, mail, fax, installer...): a message for the user,
// kept as UTF-8 in what() and as QString in Message().

#include <QString>
#include <stdexcept>

namespace kw {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

// The silent abort: ends the current action without a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A text that is not the number or date it should be.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kw
