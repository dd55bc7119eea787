#pragma once
// Qt drops the steps Redo could make at the first edit after an undo, even an edit taken back at
// once, and offers no way to keep them: a change that may be refused keeps them with this.

#include <memory>

class QTextDocument;

namespace kw::richedit {

class TKeptRedo {
 public:
  // Notes the steps Redo can make now, and which of them leaves the document unmodified.
  explicit TKeptRedo(QTextDocument& document);
  ~TKeptRedo();
  TKeptRedo(const TKeptRedo&) = delete;
  TKeptRedo& operator=(const TKeptRedo&) = delete;

  // Once the change is taken back, the undo steps as they were and no step to redo: puts the
  // noted steps back. False when nothing was put back (none were noted, or none were dropped).
  bool Restore();

 private:
  struct TSteps;
  QTextDocument& FDocument;
  std::unique_ptr<TSteps> FSteps;
};

}  // namespace kw::richedit
