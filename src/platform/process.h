// The process around the run: what the host must set up before the first
// file is opened.
#ifndef NETSIFT_PLATFORM_PROCESS_H_
#define NETSIFT_PLATFORM_PROCESS_H_

#include <functional>
#include <thread>

namespace netsift {

// Call once, first thing in main. Standard input, output and error that
// are closed are opened on the null device (on POSIX; where there is none,
// on the root directory, which takes no writes), so that no file of the run
// gets their numbers and console text never lands in the route file; false
// when one stays closed, and then the run must not start. A closed pipe on
// the console does not end the run (the route file matters more than the
// messages), and neither does a file size limit (the write fails instead).
// Every signal that would end the process removes the new route file, so
// the old one stays as it was, and then ends the process by that same
// signal; a signal ignored at the start stays ignored. On Windows the
// console's interrupts do the same, and console text goes out as UTF-8.
bool PrepareProcess();

// Starts fn on a thread of its own into *thread. The thread takes no
// signals (on POSIX), so that a signal to the run is handled by the run's
// own thread, as without it. False when the host cannot start a thread
// now; the caller then does the work itself.
bool StartQuietThread(std::function<void()> fn, std::thread* thread);

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_PROCESS_H_
