// Loads on threads that nothing waits for, and the end of the program
// (library.h); the state is the library's own (load_stops.h).

#include "library.h"
#include "load_stops.h"
#include "open_gp_archive.h"

namespace zoza::gp {

LoadThread::LoadThread()
{
    loads::enterThread();
}

LoadThread::~LoadThread()
{
    loads::leaveThread();
}

OutsideLoad::OutsideLoad() : left_(loads::leaveForWait()) {}

OutsideLoad::~OutsideLoad()
{
    if (left_)
        loads::returnFromWait();
}

void loadSafePoint()
{
    loads::safePoint();
}

void loadExitPoint()
{
    loads::freeingPoint();
}

void stopLoadsForExit()
{
    loads::stopForExit();
}

void setStaffMergeHookForTests(void (*hook)(bool beginning))
{
    setStaffMergeHook(hook);
}

} // namespace zoza::gp
