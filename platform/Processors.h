// How many processors this process may run on, and how its threads share them.
#pragma once

// The processors the calling thread may be scheduled on (its affinity mask, so a process pinned
// to one core gets 1); 1 when the system cannot say.
int UsableProcessorCount();

// Makes the calling thread give way to the process's other threads whenever they want a processor
// (a nicer priority by `steps`, within what the system allows); for threads that work in the
// background of a window, so that the window's own thread is never kept waiting behind them.
// Does nothing where the system refuses.
void LowerThreadPriority(int steps);
