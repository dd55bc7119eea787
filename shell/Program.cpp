#include "shell/Program.h"

#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/SetupForm.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

void CreateSuite(const QString& programPath) {
  MnForm = new TMnForm(programPath);
  DataMod = new TDataMod;
  SetupForm = new TSetupForm(MnForm);
  FindReplaceForm = new TFindReplaceForm(MnForm, [] { return MnForm ? MnForm->RichEdit : nullptr; });
}

void DestroySuite() {
  delete FindReplaceForm;
  FindReplaceForm = nullptr;
  delete SetupForm;
  SetupForm = nullptr;
  delete DataMod;
  DataMod = nullptr;
  delete MnForm;
  MnForm = nullptr;
}
