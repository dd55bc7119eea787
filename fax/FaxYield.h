#pragma once
// Keeping the interface alive during long conversions: handle what is pending in the thread's
// event queue. A request to quit the application seen meanwhile is reported as -1003, and the
// application still quits once control is back in its event loop.

namespace kw::fax {

// 0, or -1003 when the application was asked to quit while the events were handled.
int CvtProcessMessage();

}  // namespace kw::fax
