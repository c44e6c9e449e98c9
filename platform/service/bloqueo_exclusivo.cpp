/*
 * Takes a blocking exclusive flock on a path; fd_ stays or returns to -1 when either step fails,
 * which is what ok() reads.
 */
#include "platform/service/bloqueo_exclusivo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/service/error_servicio.h"

namespace ZEV {

BloqueoExclusivo::BloqueoExclusivo(const std::string& ruta, int flags, int modo) {
  fd_ = ::open(ruta.c_str(), flags, modo);
  if (fd_ < 0) {
    fija_error_sistema(errno, ruta);
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // errno is recorded before close(), which may change it.
    fija_error_sistema(errno, ruta);
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

BloqueoExclusivo::~BloqueoExclusivo() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace ZEV
