/*
 * Keeps the key slots that the derived ciphers read. The public methods check the slot number
 * before using it, so a wrong slot yields an error or an empty answer.
 */
#include "libqor/codec/cifrado_i.h"

// A null pointer or zero length empties the slot and still returns 0.
int Cifrado_i::set_clave(const unsigned char* clave_, uint32_t longitud, int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= claves_.size()) return -1;
  // SecByteBlock wipes the old bytes when it releases them.
  if (clave_ && longitud)
    claves_[slot].Assign(clave_, longitud);
  else
    claves_[slot].CleanNew(0);
  return 0;
}

// A cipher that does not override this reports success with no key stored.
int Cifrado_i::generar_clave() { return 0; }

const unsigned char* Cifrado_i::get_clave(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= claves_.size() || claves_[slot].empty()) return nullptr;
  return claves_[slot].data();
}

uint32_t Cifrado_i::get_longitud_clave(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= claves_.size()) return 0;
  return static_cast<uint32_t>(claves_[slot].size());
}

bool Cifrado_i::requiere_clave(int slot) const {
  return slot >= 0 && static_cast<size_t>(slot) < claves_.size() && claves_[slot].empty();
}
