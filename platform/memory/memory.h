#pragma once

// How the process's heap is set up for score documents.

namespace zoza::platform {

// Call first thing in main, before threads start. A long score is millions of
// small blocks made together and freed together; the heap is told not to keep
// freed small blocks apart in per-size lists, which every large free sweeps
// and merges back (without them a long score decodes and frees about a third
// faster, and is written about a sixth slower).
// Returns whether the heap took the setup.
bool tuneHeapForDocuments();

} // namespace zoza::platform
