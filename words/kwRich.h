#pragma once
// The suite's rich edit: the platform control with page margins. The margins leave the screen
// alone and narrow every page rectangle that format range is given, so each print and each
// preview of the text keeps them.

#include "platform/richedit/RichEdit.h"

namespace kw::words {

enum TMeasurementUnits { muInches, muMillimeters };

// Four page margins in thousandths of an inch or hundredths of a millimetre, and the same in twips.
class TMargin {
 public:
  TMargin();

  int Top() const { return FTop; }
  void SetTop(int value);
  int Bottom() const { return FBottom; }
  void SetBottom(int value);
  int Left() const { return FLeft; }
  void SetLeft(int value);
  int Right() const { return FRight; }
  void SetRight(int value);
  TMeasurementUnits Units() const { return FUnits; }
  // Converts the four values to the new unit; the twips stay as the last margin set made them.
  void SetUnits(TMeasurementUnits units);

  // The margins in twips as computed when a margin was last set (left, top, right, bottom).
  const kw::richedit::TRect& TwipsRect() const { return FTwips; }

 private:
  void ComputeTwips();

  int FLeft = 1000;
  int FTop = 1000;
  int FRight = 1000;
  int FBottom = 1000;
  TMeasurementUnits FUnits = muInches;
  kw::richedit::TRect FTwips;
};

class TkwRichEdit : public kw::richedit::TRichEdit {
  Q_OBJECT

 public:
  explicit TkwRichEdit(QWidget* owner = nullptr);
  ~TkwRichEdit() override;

  TMargin& Margins() { return FMargins; }
  const TMargin& Margins() const { return FMargins; }

  // Narrows rc to rcPage less the margins (never widening it), then formats as the control does.
  int EMFormatRange(bool render, kw::richedit::TFormatRange* range) override;

  // The file this document holds only the first part of (it was larger than MaxLength); empty
  // when it holds a whole file or none. Saving over that file would lose the rest of it.
  QString PartOfFile;

 private:
  TMargin FMargins;
};

}  // namespace kw::words
