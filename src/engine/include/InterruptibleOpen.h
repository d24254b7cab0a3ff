// Opening a file that may wait: a FIFO waits in its open for the other side. These opens wait without
// blocking the caller for good, and end when the program is asked to stop.
#pragma once

#include <string>

// Opens path with the flags of open(2). A FIFO is waited for until the other side is there (for reading:
// until there is something to read or the writer has gone), checking about ten times a second whether
// the waits were interrupted. Returns the descriptor (blocking, as asked), or -errno: -EINTR when
// interrupted.
int OpenInterruptibly(const std::string& path, int flags);
// Ends every such wait, now and until AllowWaitingOpens, with EINTR. Safe in a signal handler.
void InterruptWaitingOpens() noexcept;
void AllowWaitingOpens() noexcept;
