// Role letters of a connection's internal role index.
#pragma once

// Index 2 -> 'C', 3 -> 'G', 4 -> 'S'; any other index prints as a space.
inline char letra_rol(unsigned indice) {
  switch (indice) {
    case 2: return 'C';
    case 3: return 'G';
    case 4: return 'S';
    default: return ' ';
  }
}

// The index every acceptor of the current design uses ('G').
constexpr unsigned ROL_GATEWAY = 3;
