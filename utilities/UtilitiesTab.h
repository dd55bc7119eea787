#pragma once
// The Utilities tab of the main window: the buttons that open the utility windows.

#include <functional>

#include "controls/FeatureTab.h"

class QPushButton;

class TUtilitiesTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TUtilitiesTab(TTabSheet* sheet, QObject* owner);

  // Each opens its window modally; the tray menu calls them too.
  void BtnConvertClick();
  void BtnAmortClick();
  void BtnZipClick();
  void BtnWipeFileClick();
  // Waits for one fax on the modem (the fax feature's reception).
  void BtnRecvFaxClick();

  std::function<void()> ReceiveFax;
  void BtnMixClick();
  void BtnPgpClick();

  QPushButton* BtnConvert;
  QPushButton* BtnAmort;
  QPushButton* BtnZip;
  QPushButton* BtnWipeFile;
  QPushButton* BtnRecvFax;
  QPushButton* BtnMix;
  QPushButton* BtnPgp;
};
