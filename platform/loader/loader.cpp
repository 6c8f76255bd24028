/*
 * Wraps the system calls a launcher needs: the program's path comes from /proc, its folder is cut
 * out of that text, and a library opened with dlopen gives the handle that symbols are then
 * resolved on. Failures come back as an empty optional or a null pointer with an error text. The
 * functions share no state of their own.
 */
#include "loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace zoza::platform {

std::optional<std::string> ownExecutablePath()
{
    std::vector<char> buffer(kMaxModulePath, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // too long.
    if (length <= 0 || static_cast<std::size_t>(length) >= kMaxModulePath)
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string parentFolder(const std::string& path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

void* loadLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW: a missing dependency or symbol fails here, not in the middle
    // of a run. The handle is kept for the life of the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = ::dlerror();
        error = text ? text : "unknown loader error";
    }
    return handle;
}

void* resolveSymbol(void* library, const char* name, std::string& error)
{
    ::dlerror();
    // The dlerror call before this drops any older message, so the text read below belongs to this
    // lookup.
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
        const char* text = ::dlerror();
        error = text ? text : std::string("undefined symbol: ") + name;
    }
    return symbol;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        char32_t cp = 0;
        std::size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F; extra = 1; minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F; extra = 2; minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07; extra = 3; minimum = 0x10000;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        // For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9. The loop stops at the first
        // byte that is no continuation.
        std::size_t j = 1;
        for (; j <= extra && i + j < size && (bytes[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (bytes[i + j] & 0x3F);
        // Refuses cut-off sequences, overlong forms (C0 80 gives 0, below 0x80), surrogates and
        // values past U+10FFFF. The byte that broke a sequence is not consumed and is read next as
        // a lead.
        if (j <= extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\xFFFD');
            i += j;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += j;
    }
    return out;
}

void showErrorMessage(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace zoza::platform
