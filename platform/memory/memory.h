#pragma once

// How the process's heap is set up for score documents.

namespace zoza::platform {

// Call first thing in main, before threads start. A long score is millions of
// small blocks made together and freed together; the heap is told not to keep
// freed small blocks apart in per-size lists, whose merging back cost more
// than the score's building and freeing together (decoding and freeing a
// long score about a third faster, writing one about a sixth slower).
// Returns whether the heap took the setup.
bool tuneHeapForDocuments();

} // namespace zoza::platform
