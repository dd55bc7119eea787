#pragma once
// The objects that live for the whole run. The program body creates them at start-up (Program.cpp);
// the shell reaches them through these. The program-wide texts are in platform/core/SuiteGlobals.h.

#include "platform/core/SuiteGlobals.h"

class TMnForm;
class TDataMod;
class TSetupForm;

extern TMnForm* MnForm;
extern TDataMod* DataMod;
extern TSetupForm* SetupForm;
