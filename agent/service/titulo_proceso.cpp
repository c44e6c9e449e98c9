#include "agent/service/titulo_proceso.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cstring>

TituloProceso::TituloProceso(int argc, char* argv[]) : originales_(argv) {
  for (int i = 0; i < argc; ++i) copias_.emplace_back(argv && argv[i] ? argv[i] : "");
  for (std::string& s : copias_) punteros_.push_back(&s[0]);
  punteros_.push_back(nullptr);
}

size_t TituloProceso::reescribe(const std::string& nombre) {
  size_t area = 0;
  if (originales_ && !copias_.empty() && originales_[0]) {
    // The area runs over the arguments that follow each other in memory; the
    // kernel placed them so, but only what is contiguous is ours to blank.
    char* inicio = originales_[0];
    char* fin = inicio + std::strlen(inicio) + 1;
    for (size_t i = 1; i < copias_.size() && originales_[i] == fin; ++i) fin += std::strlen(originales_[i]) + 1;
    area = static_cast<size_t>(fin - inicio);
    std::memset(inicio, 0, area);
    std::memcpy(inicio, nombre.data(), std::min(nombre.size(), area - 1));
  }
  // The thread name holds 15 bytes; longer names are cut by the kernel.
  prctl(PR_SET_NAME, nombre.c_str(), 0, 0, 0);
  return area;
}
