#include "shell_window.h"

#include "internal/stand_in_window.h"

namespace {

MainWindowFactory& registeredFactory()
{
    // Built on first use, so a registration made while another source file's statics initialise
    // finds it ready.
    static MainWindowFactory factory;
    return factory;
}

} // namespace

ShellWindow::~ShellWindow() = default;

void ShellWindow::setUpdateCheck(std::function<void(bool manual)>)
{
}

void ShellWindow::checkUpdatesChanged(bool)
{
}

bool ShellWindow::layoutPending() const
{
    return false;
}

void setMainWindowFactory(MainWindowFactory factory)
{
    registeredFactory() = std::move(factory);
}

MainWindowFactory mainWindowFactory()
{
    if (registeredFactory())
        return registeredFactory();
    return [](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
        return std::make_unique<StandInWindow>(start);
    };
}
