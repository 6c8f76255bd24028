// The one export of the application library: the whole life of the editor
// runs inside one call of zozaMain.

#include "internal/start_up.h"
#include "library.h"
#include "shell_window.h"

#include <QString>

#define ZOZA_APP_EXPORT extern "C" __attribute__((visibility("default")))

// argv holds argc UTF-8 arguments followed by a null pointer; assetsDir is the
// assets folder without a trailing separator. All three stay the caller's.
// The result is the process exit code: 0 normal end, 1 start-up error, 2 a
// screenshot capture gave up.
ZOZA_APP_EXPORT int zozaMain(int argc, char** argv, const wchar_t* assetsDir)
{
    const int code = runApplication(argc, argv, QString::fromWCharArray(assetsDir), mainWindowFactory());
    // A load still running (the window closed while it read) must not decode
    // on while the exit handlers destroy what it copies from: it is stopped
    // at its next safe point, or held when its read returns.
    zoza::gp::stopLoadsForExit();
    return code;
}
