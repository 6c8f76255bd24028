#pragma once

// The clipboard envelope: everything the program copies goes to the system
// clipboard as one compact JSON text {"schema": "zoza.clipboard", "version": 1,
// "kind": ..., "payload": ...} under a MIME type of its own, so that a copy can
// be pasted into another score or another running instance. This is the
// envelope's text alone; the system clipboard itself is reached through the
// interface's system_clipboard.h.

#include <string>

#include <QByteArray>
#include "zoza_json.h"

namespace zoza {

inline constexpr const char* clipboardMimeType = "application/x-zoza-guitar-clipboard+json";

// Clipboard contents above this size are never parsed.
inline constexpr qsizetype clipboardMaxBytes = 16 * 1024 * 1024;

// The envelope of the kind and the payload as compact UTF-8 JSON text (keys
// in order; text that is not valid UTF-8 is replaced).
QByteArray clipboardEnvelope(const char* kind, const zoza::Json& payload);

// Reads an envelope from clipboard bytes. True, with the kind (empty when the
// envelope has none) and the payload, for our own envelope; false, leaving
// both untouched, for content that is not ours, too large, malformed, nested
// absurdly deep or holding a number no integer field can take.
bool readClipboardEnvelope(const QByteArray& bytes, std::string& kind, zoza::Json& payload);

} // namespace zoza
