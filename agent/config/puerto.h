// The TCP port written in a setting (PORTSOURCE_n, PORTTARGET_n).
#pragma once

#include <string>

// The port of `texto`: decimal digits only, blanks around them allowed,
// from 1 to 65535. -1 for anything else (empty, "0", a sign, letters, a
// number out of range), so that a bad setting is refused instead of being
// wrapped into some other port.
int puerto_de_texto(const std::string& texto);
