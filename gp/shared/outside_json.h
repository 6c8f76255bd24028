#pragma once

// The one way JSON text from outside the program is read: stored libraries
// and settings values, clipboard content, replies of web services and files
// downloaded from them. Such text may be of any size and nest to any depth;
// a value that nests without bound cannot be copied, compared or walked by
// recursive code without exhausting the call stack, so it is refused here,
// before anything else sees it, like any text that is not JSON.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QByteArray>

#include "zoza_json.h"

namespace zoza {

// The deepest nesting of arrays and objects accepted (the outermost value is
// level 1). Our own documents, payloads and libraries nest a dozen levels.
inline constexpr int maxOutsideJsonDepth = 256;

// Parses `text` as one JSON value (no comments, nothing after it). Throws
// std::runtime_error when the text is longer than `maxBytes` ("The data is
// too large to read."), nests deeper than maxOutsideJsonDepth ("The data
// nests too deeply to read.") or is not JSON (the JSON library's parse
// error, itself a std::exception).
zoza::Json parseOutsideJson(std::string_view text, std::size_t maxBytes);
zoza::Json parseOutsideJson(const QByteArray& text, std::size_t maxBytes);

// The same, without exceptions: text refused for any of the reasons above
// gives a discarded value (is_discarded() is true), which is not an array,
// an object or any other value a reader may accept.
zoza::Json parseOutsideJsonOrDiscarded(std::string_view text, std::size_t maxBytes) noexcept;
zoza::Json parseOutsideJsonOrDiscarded(const QByteArray& text, std::size_t maxBytes) noexcept;

} // namespace zoza

namespace zoza {

// The largest settings file read, in bytes. The file is read whole on every
// use and every write, so a larger one is refused. It leaves room for both
// libraries at their largest (maxStoredLibraryBytes each, a little longer
// once escaped in the file) beside the other settings; the settings writer
// refuses to grow the file past it.
inline constexpr std::int64_t maxSettingsFileBytes = 16 * 1024 * 1024;

// The longest JSON text of one library kept in the settings (chords,
// tunings), in bytes: some 12,000 chords or 60,000 tunings. A library is
// read whole and held in several copies while a dialog shows it; at 16 MB a
// library of small values took over 700 MB.
inline constexpr std::size_t maxStoredLibraryBytes = 4 * 1024 * 1024;

} // namespace zoza
