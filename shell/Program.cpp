/*
 * Builds and tears down the program's long-lived windows and data module, held in global pointers;
 * later objects are built on earlier ones, so teardown runs backwards.
 */
#include "shell/Program.h"

#include "platform/db/SettingsLines.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/SetupForm.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

TMnForm* MnForm = nullptr;
TDataMod* DataMod = nullptr;
TSetupForm* SetupForm = nullptr;

void CreateSuite(const QString& programPath) {
  MnForm = new TMnForm(programPath);
  DataMod = new TDataMod;
  // Needs DataMod already set: the constructor binds to its RefDocSrc and timers.
  SetupForm = new TSetupForm(MnForm);
  SettingsMemo = &SetupForm->DBMemoHide();
  FindReplaceForm = new TFindReplaceForm(MnForm, [] { return MnForm ? MnForm->CurrentEditor() : nullptr; });
}

void DestroySuite() {
  delete FindReplaceForm;
  FindReplaceForm = nullptr;
  SettingsMemo = nullptr;
  delete SetupForm;
  SetupForm = nullptr;
  delete DataMod;
  DataMod = nullptr;
  delete MnForm;
  MnForm = nullptr;
}
