/*
 * Fills a pool with the gzip, zlib and copying codecs, in that order.
 */
#include "libqor/codec/compresion_pool.h"

#include "libqor/codec/compresion_gzip.h"
#include "libqor/codec/compresion_nula.h"
#include "libqor/codec/compresion_zlib.h"

Compresion_Pool::Compresion_Pool() { crea<Compresion_gzip, Compresion_zlib, Compresion_nula>(); }
