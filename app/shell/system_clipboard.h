#pragma once

// The system clipboard, holding the score model's clipboard envelope
// (clipboard.h) under its own MIME type. Reading goes through a process-wide
// cache of the last bytes seen, so that the frequent action-enabling checks
// parse a clipboard's contents only once.
//
// Interface thread only: the Qt clipboard lives there and the cache is not locked.

#include <string>

#include <QByteArray>
#include "zoza_json.h"

namespace zoza {

struct ClipboardCache {
    QByteArray bytes;       // the clipboard data last examined, or empty
    std::string kind;       // the envelope's kind when `bytes` held a valid envelope
    zoza::Json payload;     // the envelope's payload when valid, else null
};

// Puts the envelope of the kind and a copy of the payload on the clipboard.
void writeClipboard(const char* kind, const zoza::Json& payload);

// Brings the cache up to date with the system clipboard and returns it. The
// reference stays valid; its contents change with the next call. Content that
// is not ours, too large or malformed reads as an empty kind and a null payload.
const ClipboardCache& readClipboard();

// True when the clipboard holds an envelope of the kind with a non-null payload.
bool clipboardHasKind(const char* kind);

} // namespace zoza
