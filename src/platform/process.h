// Prepares the process before the run: what the host must be told so that a
// closed console or an interrupt costs the route file nothing.
#ifndef NETSIFT_PLATFORM_PROCESS_H_
#define NETSIFT_PLATFORM_PROCESS_H_

namespace netsift {

// Call once, first thing in main.
void PrepareProcess();

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_PROCESS_H_
