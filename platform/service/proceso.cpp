#include "platform/service/proceso.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZEV {

unsigned long long inicio_proceso(int pid) {
  if (pid <= 0) return 0;
  char ruta[64];
  std::snprintf(ruta, sizeof ruta, "/proc/%d/stat", pid);
  FILE* f = std::fopen(ruta, "re");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name (field 2) may hold blanks and parentheses: the fields
  // after it start behind the last ')'.
  char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  // Fields after ')': 3 state ... 22 starttime, i.e. the 20th token.
  char* save = nullptr;
  char* tok = strtok_r(p + 1, " ", &save);
  for (int campo = 3; tok && campo < 22; ++campo) tok = strtok_r(nullptr, " ", &save);
  if (!tok) return 0;
  // A zombie is a finished process.
  char estado = 0;
  std::sscanf(p + 1, " %c", &estado);
  if (estado == 'Z' || estado == 'X') return 0;
  return std::strtoull(tok, nullptr, 10);
}

bool proceso_vivo(int pid, unsigned long long inicio) {
  return pid > 0 && inicio != 0 && inicio_proceso(pid) == inicio;
}

std::string programa_actual() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace ZEV
