#pragma once
// The translator's view of widgets: windows are forms; a control is hidden while it is translated
// (a window or a picture label stays visible); combo and list box items, list view column captions
// and memo lines are translated; fonts take the language's face and minimum size (Qt chooses the
// script's glyphs itself, so the character set is not needed).

#include "installer/cmp_TTranslator.h"

namespace kw::installer {

class TWidgetComponentAccess : public TComponentAccess {
 public:
  bool IsForm(const QObject& object) const override;
  std::function<void()> Suspend(QObject& object) const override;
  std::vector<TTextList> TextLists(QObject& object) const override;
  bool IsWindowedControl(const QObject& object) const override;
  void ApplyFont(QObject& object, const TLanguageFont& font, bool whole) const override;
};

// Makes `translator` walk widgets.
void UseWidgetAccess(TTranslator& translator);

}  // namespace kw::installer
