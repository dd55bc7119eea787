#pragma once
// What the spell checker needs of an edit control. The rich edit, memo and edit controls
// implement it; positions count characters of Text() from 0, as the control's selection does.

#include <QString>
#include <QtGlobal>
#include <climits>

namespace kw::spell {

class TSpellEdit {
 public:
  virtual ~TSpellEdit() = default;

  // The whole text; one character per position of the control's selection.
  virtual QString Text() const = 0;
  // The length of Text(), without making it.
  virtual int TextLength() const { return int(Text().size()); }
  virtual int SelStart() const = 0;
  virtual int SelLength() const = 0;
  virtual void SetSelection(int start, int length) = 0;
  // Replaces the selected text, as typing over it would.
  virtual void ReplaceSelection(const QString& text) = 0;
  // False when `text` in place of `length` characters would pass the control's length limit, which
  // would cut it: the word put in would be neither the old one nor the new.
  virtual bool Takes(int length, const QString& text) const {
    Q_UNUSED(length);
    Q_UNUSED(text);
    return true;
  }
  // How many more lines the control's layout can take, each as tall as the text's tallest line may
  // make it; asked between batches of changes, when the layout has them all.
  virtual int LinesRoom() const { return INT_MAX; }
  // Replaces `length` characters at `start` as selecting them and typing over them would; inside
  // BeginChanges .. EndChanges the selection is left alone until the end.
  virtual void ReplaceText(int start, int length, const QString& text) {
    SetSelection(start, length);
    ReplaceSelection(text);
  }
  // The replacements between the two reach the control as one edit: its layout and whoever follows
  // its changes see them once, and they undo as one step, with the last batch's when `join`. No
  // events may run in between. Controls without such edits take each replacement on its own.
  virtual void BeginChanges(bool join) { Q_UNUSED(join); }
  virtual void EndChanges() {}
  virtual bool Modified() const = 0;
  virtual void SetModified(bool modified) = 0;
  virtual void SetFocus() = 0;
  // Screen y where the checked line is shown, to keep the spell dialog off it.
  virtual int LineTop() const = 0;
  // Changes whenever the text changes, whoever changed it.
  virtual quint64 Revision() const = 0;
  // False once the control is gone (its document closed during a check); the other calls then do
  // nothing and Text() is empty.
  virtual bool Alive() const { return true; }
};

}  // namespace kw::spell
