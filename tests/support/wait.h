// Waits of the tests. A wait for something that is to happen ends as soon as it does; its
// limit only turns a fault into a failure instead of a hang. So the limit lies far beyond
// anything the program could take on a small or busy machine, sanitizers included.
#pragma once
#include <functional>

namespace yomi::test {

inline constexpr int kEventuallyMs = 60000;

// Runs the event loop until `done` holds or `ms` have passed; whether it holds. Between
// passes the thread sleeps a moment, so a waiting test leaves the processor to the threads
// it waits for.
bool WaitFor(const std::function<bool()>& done, int ms = kEventuallyMs);

// Runs the event loop for `ms`: for a check that nothing happens meanwhile.
void Idle(int ms);

}  // namespace yomi::test
