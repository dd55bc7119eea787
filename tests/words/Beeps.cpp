/*
 * Counts beeps by defining QApplication::beep itself, which the linker takes before Qt's.
 */
#include "tests/words/Beeps.h"

#include <QApplication>

namespace {

int beepsGiven = 0;

}  // namespace

void QApplication::beep() { ++beepsGiven; }

int kw::test::Beeps() { return beepsGiven; }
