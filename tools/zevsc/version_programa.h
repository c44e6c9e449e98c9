// The file version of a program file, as the listing shows it ("" when the
// file is missing or carries no version resource).
#pragma once

#include <string>

std::string version_programa(const std::string& ruta);
