#include "platform/Processors.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

int UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void LowerThreadPriority(int steps) {
    // On Linux a thread is a task of its own: its nice value is set through its thread id.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno != 0)
        return;
    setpriority(PRIO_PROCESS, self, nice + steps);
}
