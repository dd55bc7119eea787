#pragma once
// Shows a long text in a read-only editor a piece at a time from the event loop, so that showing a
// message holds nothing: its start is there at once and usable, the rest comes in between the
// user's other events, and a new text stops the old one's fill at once.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kw::richedit {
class TRichEdit;
}

namespace kw::mail {

class TViewFill : public QObject {
 public:
  explicit TViewFill(kw::richedit::TRichEdit& editor);

  // Replaces the editor's text by `text` as SetText does: the first piece now, the rest later.
  void Start(const QString& text);
  // Puts the rest in now: for what acts on the whole text. With `between`, a piece at a time with it
  // called after each (characters put and all); its false stops there (kw::EAbort) and the fill
  // goes on later.
  void Finish(const std::function<bool(qint64 done, qint64 total)>& between = {});
  // Stops the fill; the editor keeps what came in (Clear or SetText it after).
  void Stop();
  // Goes on with a fill Stop broke off.
  void Resume();
  bool Filling() const { return timer_.isActive(); }
  // From this size the rest goes in behind a window that tells how far it is (LoadInPieces shows
  // its window from a megabyte); a shorter text's rest goes in at once.
  static constexpr qsizetype kLongText = qsizetype(1) << 20;
  bool Long() const { return text_.size() >= kLongText; }
  // Called when a selection the user takes reaches the end of a long text still filling, with the
  // position it ends at; without it, or for a short text, the rest goes in at once.
  std::function<void(int end)> OnSelectedToEnd;
  // The whole text being shown, filled or not.
  const QString& Text() const { return text_; }

 private:
  void PutPiece();

  kw::richedit::TRichEdit& editor_;
  QString text_;
  qsizetype filled_ = 0;
  qsizetype piece_ = 0;
  bool putting_ = false;  // the change is a piece of the fill
  QTimer timer_;
};

}  // namespace kw::mail
