// The windows' privilege check: a function the window asks, so that tests
// give either answer. The system's answer is "the effective user is root".
#pragma once

#include <functional>

using VerificaPrivilegios = std::function<bool()>;

bool es_administrador();
