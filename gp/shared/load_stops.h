#pragma once

// Where a score load on a thread nothing waits for stops when the program
// ends (see LoadThread in the score-format library's interface, library.h).
//
// Every library that compiles this folder in has a state of its own; the
// one that counts is the score-format library's, which decodes, and which
// the application reaches only through library.h. Decoding calls safePoint()
// often: in a thread that loads, after the program's end began, it does not
// return; in a thread that works for an open past its limits, it throws
// (checkOpenAccount, open_account.h).

namespace zoza::loads {

void enterThread();
void leaveThread();
// Around a wait that may never end; returns whether the thread left the count.
bool leaveForWait();
void returnFromWait();
void safePoint();
// A safe point that never throws, where what a load built is freed (in a
// destructor): it only stops for the program's end.
void freeingPoint();
void stopForExit();

} // namespace zoza::loads
