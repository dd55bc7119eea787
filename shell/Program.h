#pragma once
// The program body's creation of the long-lived objects, shared by the program and its tests.

#include <QString>

// Creates, in this order, the main window, the data module, the settings window and the find and
// replace window, for the program file `programPath` (its folder is the program folder). Throws the
// database error when a table cannot be opened; what was created stays until DestroySuite.
void CreateSuite(const QString& programPath);
// Frees the four objects in reverse order.
void DestroySuite();
