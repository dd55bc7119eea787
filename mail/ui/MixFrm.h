#pragma once
// The Mixmaster list update window: shows the remailer list and key ring of the Mixmaster folder and
// fetches fresh copies over HTTP or HTTPS from a base address picked from mixfiles.txt. Only a
// successful answer is offered, and a file is replaced only whole, after the user agrees.

#include "platform/net/TagHTTP.h"
#include "platform/text/CodePages.h"
#include "platform/ui/GradientForm.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

class TMixForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // `mixExe`: the Mixmaster program of the settings, whose folder holds the files.
  explicit TMixForm(const QString& mixExe, QWidget* owner = nullptr);

  // The folder, dates, texts and address list, read again after every update.
  void FormCreate();
  void BtnUpdateFilesClick();
  void BtnDeleteClick();
  // Leaving the address box: a new address joins the list.
  void CmBxMixUrlsExit();
  // Writes the address list to mixfiles.txt.
  void FormClose();

  QComboBox* CmBxMixUrls;
  QToolButton *BtnDelete, *BtnUpdateFiles, *BtnCancel, *BtnExit;
  QLabel *LblMsgs, *LblListName, *LblListFileDate, *LblringName, *LblRingFileDate;
  QPlainTextEdit *MemoMixList, *MemoMixRing;
  kw::net::TagHTTP HTTP;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  // GETs `address` into a temporary file beside `fileName` and, for a successful answer the user
  // accepts, renames it over the file. Returns the status code.
  int FetchFile(const QString& address, const QString& fileName);
  void SaveAddressList() const;
  QString ListFile() const;

  QString mixExe_;
  QString mixFolder_;
  // How mixfiles.txt was written: saving keeps it.
  kw::text::TextEncoding listEncoding_ = kw::text::TextEncoding::Ansi;
  bool closing_ = false;
};

// The Utilities tab's and tray menu's "MixMaster files update": the window, shown modally, when
// Mixmaster is installed; else "MixMaster not installed".
void ShowMixForm(QWidget* owner = nullptr);
