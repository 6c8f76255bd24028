#pragma once

// The program loader layer: the few operations the launcher needs from the
// operating system to find its own folder, load the application library from
// it and hand over the process.

#include <optional>
#include <string>

namespace zoza::platform {

// Longest path of the program's own file that the launcher accepts, in characters.
inline constexpr std::size_t kMaxModulePath = 32768;

// The absolute path of the running program, or nothing when it cannot be read
// or is kMaxModulePath characters or longer.
std::optional<std::string> ownExecutablePath();

// The text before the last '/' or '\\' of a path (the separator dropped); the
// whole text when it has none.
std::string parentFolder(const std::string& path);

// Loads a shared library by absolute path. Its own dependencies are looked up
// in the folders of the library's run path (written as DT_RPATH, so ahead of
// LD_LIBRARY_PATH), then in the system folders, never in the current
// directory. The library is never unloaded. Returns null and sets error on failure.
void* loadLibrary(const std::string& path, std::string& error);

// Resolves an exported symbol by name; null and error set on failure.
void* resolveSymbol(void* library, const char* name, std::string& error);

// UTF-8 to a wide string (one wchar_t per code point); malformed bytes become U+FFFD.
std::wstring utf8ToWide(const std::string& text);

// Reports a start-up error to the user (standard error on this platform).
void showErrorMessage(const std::string& title, const std::string& text);

} // namespace zoza::platform
