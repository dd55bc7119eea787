#pragma once
// The beeps this test program gave: the screenless platform drops Qt's beep, which the program
// replaces with a counter.

namespace kw::test {

// Beeps since the program started; a test compares the count before and after what it does.
int Beeps();

}  // namespace kw::test
