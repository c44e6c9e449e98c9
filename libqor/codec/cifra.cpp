/*
 * Supplies the registry base with the texts for both directions.
 */
#include "libqor/codec/cifra.h"

namespace {
const Textos_registro kTextos{"Cifra::cifrar", "Cifra::descifrar", "Cifra::cifra()", "Cifra::descifra()"};
}

Cifra::Cifra() : Registro_codecs(kTextos) {}
