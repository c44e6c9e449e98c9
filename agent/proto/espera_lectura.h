// Waiting for data before a read, shared by the local and host readers.
//
// A reader first waits here until the socket has bytes (or the peer closed,
// or the time limit passed) and only then calls REGZEV_Read, which then
// finds everything pending and takes it in one read without a time limit of
// its own. This keeps the read path at three system calls (wait, pending
// count, read) instead of a 5-byte read followed by a second timed read.
#pragma once

#include <poll.h>

#include <cerrno>

// 1 readable (data, a close or an error to collect), 0 time-out, -1 failure.
// `ms` < 0 waits without limit.
inline int espera_lectura(int handle, int ms) {
  for (;;) {
    pollfd p{handle, POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}
