/*
 * Names the concrete ciphers for the pool base to create.
 */
#include "libqor/codec/cifrado_pool.h"

#include "libqor/codec/cifrado_aes.h"
#include "libqor/codec/cifrado_des.h"
#include "libqor/codec/cifrado_nulo.h"
#include "libqor/codec/cifrado_rsa.h"

Cifrado_Pool::Cifrado_Pool() { crea<Cifrado_aes, Cifrado_rsa, Cifrado_des, Cifrado_nulo>(); }
