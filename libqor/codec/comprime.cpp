#include "libqor/codec/comprime.h"

namespace {
// The compression front reports failures through its results only.
const Textos_registro kTextos{"Comprime::comprimir", "Comprime::descomprimir", nullptr, nullptr};
}

Comprime::Comprime() : Registro_codecs(kTextos) {}
