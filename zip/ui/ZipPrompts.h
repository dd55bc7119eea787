#pragma once
// The zip components' questions asked through the suite's dialogs.

#include "zip/KwUnZip.h"

namespace kw::zip {

class TZipDialogPrompts : public TZipPrompts {
 public:
  std::optional<QString> ChooseZipFile(const QString& title, const QString& filter, const QString& folder) override;
  std::optional<QString> ChooseDirectory(const QString& start) override;
  bool AskYesNo(const QString& text, const QString& caption) override;
  void ShowMessage(const QString& text, const QString& caption) override;
};

}  // namespace kw::zip
