#pragma once

// The CPU time this process and the children it waited for have taken, in
// milliseconds: what a piece of work costs however busy the machine is with
// other work, where the time on the clock grows with every other process.

#include <sys/resource.h>

inline long long cpuMillisecondsTaken()
{
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto milliseconds = [](const timeval& time) {
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_usec / 1000;
    };
    return milliseconds(self.ru_utime) + milliseconds(self.ru_stime) + milliseconds(children.ru_utime) +
           milliseconds(children.ru_stime);
}
