// The bare Windows reference for the hand-over: a producer thread handing a
// ready 4096-byte line to a thread that runs a Windows message loop, as the
// program's worker hands its line to the UI thread. The line goes by a
// message posted to a window of that thread (PostMessage, then GetMessage
// and DispatchMessage there), its window procedure copies it out, and the
// producer waits for the copy on a Win32 event or on a condition variable.
// Nothing of Qt, the program or the simulated driver is in it. Windows only.
#pragma once

#include "BarePairs.h"

#include <chrono>

namespace bench {

enum class TLoopWait { Event, ConditionVariable };

// As fast as they go for `duration`.
PairResult loopPair(const Line &line, TLoopWait wait, std::chrono::milliseconds duration);
// At a fixed rate: each line handed over when it is due; the loop thread
// copies it into `newest`.
PairResult pacedLoopPair(const Line &line, TLoopWait wait, double linesPerSecond, std::chrono::milliseconds duration,
                         NewestLine &newest);

}  // namespace bench
