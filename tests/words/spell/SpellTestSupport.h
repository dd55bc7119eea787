#pragma once
// Shared by the spell tests: dictionaries made on the fly, a fake edit control and a tree dump.

#include "words/spell/DctBuild.h"
#include "words/spell/LexDCTD3.h"
#include "words/spell/SpellEdit.h"

#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>

namespace kw::spell::test {

// Writes a dictionary of `words` (UTF-8, converted as the builder does) into `dir`; returns its path.
QString MakeDictionary(const QTemporaryDir& dir, const QStringList& words, const QString& name = "test.dct");

// Writes raw bytes as a file in `dir`; returns its path.
QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Every word of the file, in stored order.
QByteArrayList DumpWords(TDCTFile& file);

class FakeEdit : public TSpellEdit {
 public:
  explicit FakeEdit(QString text) : text_(std::move(text)) {}
  QString Text() const override { return text_; }
  int SelStart() const override { return selStart_; }
  int SelLength() const override { return selLength_; }
  void SetSelection(int start, int length) override {
    selStart_ = start;
    selLength_ = length;
  }
  void ReplaceSelection(const QString& text) override {
    text_.replace(selStart_, selLength_, text);
    ++revision_;
    selStart_ += int(text.size());
    selLength_ = 0;
    modified_ = true;
  }
  bool Modified() const override { return modified_; }
  void SetModified(bool modified) override { modified_ = modified; }
  void SetFocus() override { ++focusCount; }
  int LineTop() const override { return 240; }
  quint64 Revision() const override { return revision_; }

  void SetText(const QString& text) {
    text_ = text;
    ++revision_;
  }
  int focusCount = 0;

 private:
  QString text_;
  int selStart_ = 0;
  int selLength_ = 0;
  bool modified_ = false;
  quint64 revision_ = 0;
};

}  // namespace kw::spell::test
