// Throughput of the codec adapters on relay-sized blocks (50000 bytes of
// 100-byte market-like records), beside the libraries used directly on the
// same input (deflate for zlib, the crypto library for AES): compress
// (code 1), decompress, compress + AES encipher, and decipher + decompress.
// Figures are MB/s of the 50000-byte plain block; `ratio` is the compressed
// length over the plain length. At the end, the deflate levels 1..9 on the
// same block beside the crypto library's zlib codec (what code 1 used to be).
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/zlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "libqor/codec/cifrado_aes.h"
#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_deflate.h"
#include "libqor/codec/compresion_pool.h"
#include "tests/codec/registros_mercado.h"

namespace {

constexpr size_t kBloque = 50000;
const unsigned char kClave[] = "0123456789ABCDEF0123456789ABCDEF";

const std::vector<unsigned char>& bloque() {
  static const std::vector<unsigned char> b = prueba::registros_mercado(kBloque);
  return b;
}

// ---- the libraries alone ---------------------------------------------------
// Deflate at the codecs' level, zlib format, a new string per call.
struct Deflate {
  libdeflate_compressor* c = libdeflate_alloc_compressor(Compresion_deflate::NIVEL);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Deflate() {
    libdeflate_free_compressor(c);
    libdeflate_free_decompressor(d);
  }
};

Deflate& deflate() {
  static Deflate d;
  return d;
}

std::string raw_zlib(const std::vector<unsigned char>& in) {
  std::string z(libdeflate_zlib_compress_bound(deflate().c, in.size()), '\0');
  z.resize(libdeflate_zlib_compress(deflate().c, in.data(), in.size(), z.data(), z.size()));
  return z;
}

std::string raw_unzlib(const std::string& z) {
  std::string p(kBloque, '\0');
  size_t n = 0;
  if (libdeflate_zlib_decompress(deflate().d, z.data(), z.size(), p.data(), p.size(), &n) != LIBDEFLATE_SUCCESS)
    p.clear();
  p.resize(n);
  return p;
}

std::string raw_aes(const std::string& in, bool cifrar) {
  std::string out;
  if (cifrar) {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption e(kClave, 32, Cifrado_aes::iv());
    CryptoPP::StringSource(in, true, new CryptoPP::StreamTransformationFilter(e, new CryptoPP::StringSink(out)));
  } else {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption d(kClave, 32, Cifrado_aes::iv());
    CryptoPP::StringSource(in, true, new CryptoPP::StreamTransformationFilter(d, new CryptoPP::StringSink(out)));
  }
  return out;
}

void BM_Raw_Zlib(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(raw_zlib(bloque()));
  st.SetBytesProcessed(int64_t(st.iterations()) * kBloque);
}
BENCHMARK(BM_Raw_Zlib);

void BM_Raw_Zlib_Aes(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(raw_aes(raw_zlib(bloque()), true));
  st.SetBytesProcessed(int64_t(st.iterations()) * kBloque);
}
BENCHMARK(BM_Raw_Zlib_Aes);

void BM_Raw_Aes_Unzlib(benchmark::State& st) {
  const std::string c = raw_aes(raw_zlib(bloque()), true);
  for (auto _ : st) {
    benchmark::DoNotOptimize(raw_unzlib(raw_aes(c, false)));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kBloque);
}
BENCHMARK(BM_Raw_Aes_Unzlib);

// ---- our adapters, non-allocating (reused buffers, as the relay does) ------
// Each step returns the length it produced, 0 on failure.
struct Adaptadores {
  Compresion_Pool cp;
  Cifrado_Pool kp;
  std::vector<unsigned char> z, c, p, z2;
  Adaptadores()
      : z(Comprime::cota_compresion(kBloque)), c(Cifrado_aes::longitud_cifrada(uint32_t(z.size()))), p(kBloque),
        z2(z.size()) {
    kp.cifra.obtener('3')->set_clave(kClave, 32, 0);
  }
  // The block compressed into z (code 1).
  uint32_t comprime() {
    uint32_t zn = uint32_t(z.size());
    return cp.comprime.comprimir_en(bloque().data(), kBloque, z.data(), zn, '1') == 0 ? zn : 0;
  }
  // zn bytes of `zs` decompressed into p.
  uint32_t descomprime(const unsigned char* zs, uint32_t zn) {
    uint32_t pn = uint32_t(p.size());
    return cp.comprime.descomprimir_en(zs, zn, p.data(), pn, '1') == 0 ? pn : 0;
  }
  // The block compressed into z, then enciphered (code 3) into c.
  uint32_t comprime_cifra() {
    const uint32_t zn = comprime();
    uint32_t cn = uint32_t(c.size());
    return zn && kp.cifra.cifrar_en(z.data(), zn, c.data(), cn, '3') == 0 ? cn : 0;
  }
  // cn bytes of c deciphered into z2, then decompressed into p.
  uint32_t descifra_descomprime(uint32_t cn) {
    uint32_t n2 = uint32_t(z2.size());
    return kp.cifra.descifrar_en(c.data(), cn, z2.data(), n2, '3') == 0 ? descomprime(z2.data(), n2) : 0;
  }
  // The block through the allocating fronts: compressed, then enciphered.
  uint32_t asigna_comprime_cifra() {
    uint32_t n = kBloque;
    unsigned char* zs = cp.comprime.comprimir(bloque().data(), n, '1');
    unsigned char* cs = kp.cifra.cifrar(zs, n, '3');
    const uint32_t hecho = cs ? n : 0;
    delete[] zs;
    delete[] cs;
    return hecho;
  }
  double razon() { return double(comprime()) / kBloque; }
};

// Runs `paso` once per iteration; a failed step (0) marks the run with `falla`.
template <class F>
void mide(benchmark::State& st, const char* falla, F paso) {
  for (auto _ : st) {
    uint32_t n = paso();
    if (n == 0) st.SkipWithError(falla);
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kBloque);
}

void BM_Comprime_Zlib(benchmark::State& st) {
  Adaptadores a;
  mide(st, "zlib", [&] { return a.comprime(); });
  st.counters["ratio"] = a.razon();
}
BENCHMARK(BM_Comprime_Zlib);

void BM_Descomprime_Zlib(benchmark::State& st) {
  Adaptadores a;
  const uint32_t zn = a.comprime();
  mide(st, "unzlib", [&] { return a.descomprime(a.z.data(), zn) == kBloque ? kBloque : 0; });
}
BENCHMARK(BM_Descomprime_Zlib);

void BM_Comprime_Zlib_Cifra_Aes(benchmark::State& st) {
  Adaptadores a;
  mide(st, "zlib+aes", [&] { return a.comprime_cifra(); });
}
BENCHMARK(BM_Comprime_Zlib_Cifra_Aes);

void BM_Descifra_Aes_Descomprime_Zlib(benchmark::State& st) {
  Adaptadores a;
  const uint32_t cn = a.comprime_cifra();
  mide(st, "aes+unzlib", [&] { return a.descifra_descomprime(cn); });
}
BENCHMARK(BM_Descifra_Aes_Descomprime_Zlib);

// ---- our fronts, allocating (a new array per call, as Com::enviar does) ----
void BM_Front_Asigna_Zlib_Aes(benchmark::State& st) {
  Adaptadores a;
  mide(st, "alloc zlib+aes", [&] { return a.asigna_comprime_cifra(); });
}
BENCHMARK(BM_Front_Asigna_Zlib_Aes);

// Paired comparison, robust to a busy machine: the raw library and our
// adapter run alternately on the same block, and the best time of each over
// many rounds is compared.
template <class A, class B>
void compara(const char* nombre, A raw, B nuestro) {
  using Reloj = std::chrono::steady_clock;
  double mejor_raw = 1e30, mejor_nuestro = 1e30;
  for (int i = 0; i < 300; ++i) {
    auto t0 = Reloj::now();
    benchmark::DoNotOptimize(raw());
    auto t1 = Reloj::now();
    benchmark::DoNotOptimize(nuestro());
    auto t2 = Reloj::now();
    mejor_raw = std::min(mejor_raw, std::chrono::duration<double, std::micro>(t1 - t0).count());
    mejor_nuestro = std::min(mejor_nuestro, std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::printf("%-28s raw %8.1f us (%6.1f MB/s)  ours %8.1f us (%6.1f MB/s)  overhead %+5.1f %%\n", nombre, mejor_raw,
              kBloque / mejor_raw, mejor_nuestro, kBloque / mejor_nuestro, 100.0 * (mejor_nuestro / mejor_raw - 1.0));
}

void comparaciones() {
  Adaptadores a;
  const std::string z_crudo = raw_zlib(bloque());
  const std::string crudo = raw_aes(z_crudo, true);
  const uint32_t zn0 = a.comprime();
  std::printf("\nCompressed / plain, code 1: %.4f (%u bytes); library direct: %.4f (%zu bytes)\n", a.razon(), zn0,
              double(z_crudo.size()) / kBloque, z_crudo.size());
  std::printf("\nPaired best-of-300, 50000-byte block of 100-byte records:\n");
  compara("compress (1)", [&] { return raw_zlib(bloque()); }, [&] { return a.comprime(); });
  compara("decompress (1)", [&] { return raw_unzlib(z_crudo); }, [&] { return a.descomprime(a.z.data(), zn0); });
  compara("compress (1) + AES (3)", [&] { return raw_aes(raw_zlib(bloque()), true); },
          [&] { return a.comprime_cifra(); });
  const uint32_t cn0 = a.comprime_cifra();
  compara("decipher (3) + decompress", [&] { return raw_unzlib(raw_aes(crudo, false)); },
          [&] { return a.descifra_descomprime(cn0); });
  compara("front, allocating, 1 + 3", [&] { return raw_aes(raw_zlib(bloque()), true); },
          [&] { return a.asigna_comprime_cifra(); });
}

// Best time of `veces` runs, in microseconds.
template <class F>
double mejor_us(int veces, F f) {
  using Reloj = std::chrono::steady_clock;
  double mejor = 1e30;
  for (int i = 0; i < veces; ++i) {
    auto t0 = Reloj::now();
    f();
    mejor = std::min(mejor, std::chrono::duration<double, std::micro>(Reloj::now() - t0).count());
  }
  return mejor;
}

void niveles() {
  std::printf("\nDeflate levels on the same block (zlib format, best of 100; * the codecs' level):\n");
  std::vector<unsigned char> z(libdeflate_zlib_compress_bound(nullptr, kBloque)), p(kBloque);
  for (int nivel = 1; nivel <= 9; ++nivel) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(nivel);
    size_t zn = 0, pn = 0;
    const double tc = mejor_us(100, [&] { zn = libdeflate_zlib_compress(c, bloque().data(), kBloque, z.data(), z.size()); });
    const double td = mejor_us(100, [&] {
      libdeflate_zlib_decompress(deflate().d, z.data(), zn, p.data(), p.size(), &pn);
    });
    libdeflate_free_compressor(c);
    std::printf("%c level %d  ratio %.4f (%5zu bytes)  compress %7.1f MB/s  decompress %7.1f MB/s%s\n",
                nivel == Compresion_deflate::NIVEL ? '*' : ' ', nivel, double(zn) / kBloque, zn, kBloque / tc,
                kBloque / td, pn == kBloque && std::equal(p.begin(), p.end(), bloque().begin()) ? "" : "  MISMATCH");
  }
  std::string cz;
  const double tc = mejor_us(20, [&] {
    cz.clear();
    CryptoPP::ArraySource(bloque().data(), kBloque, true, new CryptoPP::ZlibCompressor(new CryptoPP::StringSink(cz)));
  });
  const double td = mejor_us(20, [&] {
    std::string cp;
    CryptoPP::StringSource(cz, true, new CryptoPP::ZlibDecompressor(new CryptoPP::StringSink(cp)));
    benchmark::DoNotOptimize(cp);
  });
  std::printf("  crypto library zlib (level 6)  ratio %.4f (%5zu bytes)  compress %7.1f MB/s  decompress %7.1f MB/s\n",
              double(cz.size()) / kBloque, cz.size(), kBloque / tc, kBloque / td);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  comparaciones();
  niveles();
  return 0;
}
