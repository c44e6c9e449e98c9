// The step trace (level 300) of the records laid back to back in a block
// that a local task is about to compress or has just expanded: one line for
// the block, then per record its offset, its length and its first bytes.
#pragma once

#include <cstddef>

namespace QOR {
class qorLog;
}

// Writes nothing unless `lg` traces level 300. `clase` is the class name the
// lines carry ("LocalReader", "LocalWriter"); `item_con_clase`: whether the
// per-record length line carries it too.
void traza_registros(QOR::qorLog* lg, const char* nombre, const char* clase, bool item_con_clase,
                     const unsigned char* p, size_t n);
