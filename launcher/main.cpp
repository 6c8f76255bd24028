// The program the user starts: it finds the assets folder beside itself, loads
// the application library from there and hands the process to zozaMain.

#include "loader.h"
#include "memory.h"

#include <string>
#include <vector>

namespace {

using ZozaMain = int (*)(int, char**, const wchar_t*);

constexpr const char* kLoadFailure =
    "Could not load Zoza Zororo from the assets folder (%1). "
    "Please keep the executable and assets folder together.";

std::string loadFailureText(const std::string& loaderError)
{
    std::string text = kLoadFailure;
    text.replace(text.find("%1"), 2, loaderError);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace zoza::platform;

    tuneHeapForDocuments();

    const auto program = ownExecutablePath();
    if (!program)
        return 1;
    const std::string assets = parentFolder(*program) + "/assets";
    const std::string libraryPath = assets + "/libzoza-app.so";

    std::string error;
    void* library = loadLibrary(libraryPath, error);
    void* entry = library ? resolveSymbol(library, "zozaMain", error) : nullptr;
    if (!entry) {
        showErrorMessage("Zoza Zororo", loadFailureText(error));
        return 1;
    }

    // The arguments arrive as this platform's bytes, which are UTF-8; they are
    // copied so that they stay ours until zozaMain returns.
    std::vector<std::string> arguments(argv, argv + argc);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const std::wstring assetsWide = utf8ToWide(assets);
    const auto zozaMain = reinterpret_cast<ZozaMain>(entry);
    return zozaMain(static_cast<int>(arguments.size()), pointers.data(), assetsWide.c_str());
}
