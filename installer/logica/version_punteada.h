// VersionPunteada - dotted program versions ("3.4.10.0") compared part by
// part as numbers, so that 3.4.10.0 is newer than 3.4.9.1.
#pragma once

#include <string>

class VersionPunteada {
 public:
  // <0, 0 or >0 as a is older than, the same as or newer than b. Missing
  // parts count as 0 ("3.4" == "3.4.0.0"); a part that does not begin
  // with digits counts as 0, and so does an empty text.
  static int compara(const std::string& a, const std::string& b);

  // True when the installed program is newer than the installer's: the
  // update would replace it by an older one and must be refused.
  static bool instalada_mas_nueva(const std::string& instalada, const std::string& instalador);
};
