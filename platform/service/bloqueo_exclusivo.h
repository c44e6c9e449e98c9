// BloqueoExclusivo - an exclusive lock (flock) on a file or folder, held for
// a read-modify-write of a manager's registrations.
#pragma once

#include <string>

namespace ZEV {

// Opens `ruta` with `flags` (and `modo` when that creates it) and locks it
// until destruction. ok() is false, with the service error set, when it
// could not be opened or locked.
class BloqueoExclusivo {
 public:
  BloqueoExclusivo(const std::string& ruta, int flags, int modo = 0);
  ~BloqueoExclusivo();
  BloqueoExclusivo(const BloqueoExclusivo&) = delete;
  BloqueoExclusivo& operator=(const BloqueoExclusivo&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ZEV
