#pragma once

#include <QString>
#include <stdexcept>

namespace kw::files {

// A file could not be read or written. what() is a sentence naming the file and the cause;
// Reason() is the cause alone ("the disk is full").
class EFileError : public std::runtime_error {
 public:
  const QString& Path() const { return path_; }
  const QString& Reason() const { return reason_; }

 protected:
  // `sentence` takes the path as %1 and the reason as %2.
  EFileError(const QString& sentence, const QString& path, const QString& reason)
      : std::runtime_error(sentence.arg(path, reason).toStdString()), path_(path), reason_(reason) {}

 private:
  QString path_;
  QString reason_;
};

}  // namespace kw::files
