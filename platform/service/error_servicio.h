// Last error of the calling thread for the service-control layer: a number and
// its text, set by every failing operation (see tipos_servicio.h).
#pragma once

#include <string>

namespace ZEV {

// Sets the calling thread's last error; always returns -1 so that a failing
// operation can end with `return fija_error(...)`.
int fija_error(int numero, const std::string& texto);
// Sets the last error from a system errno value (text from the system),
// prefixed with `contexto` when not empty.
int fija_error_sistema(int numero_errno, const std::string& contexto = std::string());
void limpia_error();

// The text of one of the service manager's error numbers (ErrorServicio).
const char* texto_error_sc(int numero);

}  // namespace ZEV
