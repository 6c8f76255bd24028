// The one export of the application library: the whole life of the editor
// runs inside one call of zozaMain.

#include "internal/start_up.h"
#include "shell_window.h"

#include <QString>

#define ZOZA_APP_EXPORT extern "C" __attribute__((visibility("default")))

// argv holds argc UTF-8 arguments followed by a null pointer; assetsDir is the
// assets folder without a trailing separator. All three stay the caller's.
// The result is the process exit code: 0 normal end, 1 start-up error, 2 a
// screenshot capture gave up.
ZOZA_APP_EXPORT int zozaMain(int argc, char** argv, const wchar_t* assetsDir)
{
    return runApplication(argc, argv, QString::fromWCharArray(assetsDir), mainWindowFactory());
}
