// Our codec outputs read by independent implementations (system zlib, gzip,
// openssl, the crypto library's zlib and gzip codecs that earlier versions
// sent with) and the reverse.
#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <cryptopp/zlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libqor/codec/cifrado_aes.h"
#include "libqor/codec/cifrado_rsa.h"
#include "libqor/codec/compresion_pool.h"
#include "libqor/codec/generate_rsa_key_bin.h"
#include "tests/codec/registros_mercado.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Arreglo = std::unique_ptr<unsigned char[]>;

// Fixture that swaps files with command-line tools in a directory of its own per test. A test puts
// input there with escribe, runs a tool through ejecuta, and reads the result back with lee;
// ejecuta sends the tool's standard error to err.txt, which error() returns for the failure
// message.
class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array rather than
    // a pointer to a literal.
    char plantilla[] = "/tmp/codec_interop_XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string ruta(const char* nombre) const { return dir_ + "/" + nombre; }
  // The stream closes on return, so the bytes are on file before a later command opens it.
  void escribe(const char* nombre, const void* d, size_t n) const {
    std::ofstream f(ruta(nombre), std::ios::binary);
    f.write(static_cast<const char*>(d), static_cast<std::streamsize>(n));
  }
  // A file that can't be opened gives an empty vector, not a failure. Callers therefore assert the
  // command's exit status first; otherwise a zero-length case would match a file that was never
  // written.
  Bytes lee(const char* nombre) const {
    std::ifstream f(ruta(nombre), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Runs a command built only from our own temporary paths and hex texts.
  int ejecuta(const std::string& cmd) const { return std::system((cmd + " 2>" + ruta("err.txt")).c_str()); }
  // Holds only the last command's messages, since each ejecuta truncates err.txt.
  std::string error() const {
    Bytes e = lee("err.txt");
    return std::string(e.begin(), e.end());
  }
  // High nibble first, two digits per byte, as openssl reads -K and -iv: 0x1F becomes "1F".
  static std::string hexa(const unsigned char* d, size_t n) {
    static const char k[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s += k[d[i] >> 4];
      s += k[d[i] & 15];
    }
    return s;
  }

  std::string dir_;
};

TEST_F(Interop, ZlibOutputInflatesWithSystemZlib) {
  const Bytes in = prueba::registros_mercado(50000);
  Compresion_Pool pool;
  // n goes in as the plain length and comes back as the compressed length, which is why uncompress
  // takes it below.
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, '1'));
  ASSERT_TRUE(z);
  // The 16 spare bytes let a result that is too long show up as a wrong outn rather than as a
  // buffer error.
  Bytes out(in.size() + 16);
  uLongf outn = out.size();
  ASSERT_EQ(uncompress(out.data(), &outn, z.get(), n), Z_OK);
  ASSERT_EQ(outn, in.size());
  out.resize(outn);
  EXPECT_EQ(out, in);
}

TEST_F(Interop, SystemZlibOutputDecompressesWithCode1) {
  const Bytes in = prueba::registros_mercado(20000, 99);
  // compressBound gives the worst-case size, so compress2 can't run out of room; zn then drops to
  // the real length.
  Bytes z(compressBound(in.size()));
  uLongf zn = z.size();
  ASSERT_EQ(compress2(z.data(), &zn, in.data(), in.size(), 9), Z_OK);
  Compresion_Pool pool;
  uint32_t n = static_cast<uint32_t>(zn);
  Arreglo r(pool.comprime.descomprimir(z.data(), n, '1'));
  ASSERT_TRUE(r);
  ASSERT_EQ(n, in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), r.get()));
}

TEST_F(Interop, GzipOutputIsReadByGzip) {
  const Bytes in = prueba::registros_mercado(30000);
  Compresion_Pool pool;
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, '2'));
  ASSERT_TRUE(z);
  EXPECT_EQ(z[0], 0x1F);
  EXPECT_EQ(z[1], 0x8B);
  // Byte 3 of a gzip header holds the flags: 0x08 announces a file name and 0x10 a comment.
  EXPECT_EQ(z[3] & 0x18, 0) << "no file name, no comment";
  escribe("b.gz", z.get(), n);
  ASSERT_EQ(ejecuta("gzip -dc '" + ruta("b.gz") + "' > '" + ruta("b") + "'"), 0) << error();
  EXPECT_EQ(lee("b"), in);
  // And gzip's own output decompresses with code 2.
  ASSERT_EQ(ejecuta("gzip -c '" + ruta("b") + "' > '" + ruta("c.gz") + "'"), 0) << error();
  // When gzip compresses a named file it stores that name in the header by default, so this
  // direction also makes descomprimir step over an optional field.
  Bytes g = lee("c.gz");
  uint32_t gn = static_cast<uint32_t>(g.size());
  Arreglo r(pool.comprime.descomprimir(g.data(), gn, '2'));
  ASSERT_TRUE(r);
  ASSERT_EQ(gn, in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), r.get()));
}

// ---- the wire: zlib and gzip streams both ways -----------------------------
Bytes aleatorios(size_t n) {
  Bytes b(n);
  // The fixed seed makes every run produce the same bytes. The output is taken from bit 16 up
  // because the low bits of a generator modulo 2^32 repeat after short periods.
  uint32_t x = 99;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 16);
  }
  return b;
}

// Inflates one zlib stream (windowBits 15) or gzip member (31) with zlib;
// fails the test unless the whole input is one complete stream.
Bytes inflado_zlib(const unsigned char* z, size_t n, bool gzip) {
  // Zeroing the struct leaves the allocator fields null, which makes inflateInit2 use zlib's
  // default allocator.
  z_stream s{};
  EXPECT_EQ(inflateInit2(&s, gzip ? 31 : 15), Z_OK);
  Bytes out;
  unsigned char trozo[16384];
  s.next_in = const_cast<unsigned char*>(z);
  s.avail_in = static_cast<uInt>(n);
  int rc;
  // Each turn offers an empty buffer and appends only what inflate filled. A truncated stream ends
  // the loop too: with no progress possible inflate returns Z_BUF_ERROR, and the Z_STREAM_END
  // check then fails.
  do {
    s.next_out = trozo;
    s.avail_out = sizeof trozo;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), trozo, trozo + (sizeof trozo - s.avail_out));
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u) << "bytes after the stream";
  inflateEnd(&s);
  return out;
}

// Inflates with the crypto library's zlib or gzip decompressor.
Bytes inflado_cryptopp(const unsigned char* z, size_t n, bool gzip) {
  std::string out;
  // The raw pointer is not leaked: the decompressor owns the sink and the ArraySource owns the
  // decompressor, so all go when the temporary dies. The true argument pumps the whole input
  // inside the constructor, so out is complete by then. Malformed input throws, which the caller
  // checks for.
  CryptoPP::BufferedTransformation* sumidero = new CryptoPP::StringSink(out);
  if (gzip)
    CryptoPP::ArraySource(z, n, true, new CryptoPP::Gunzip(sumidero));
  else
    CryptoPP::ArraySource(z, n, true, new CryptoPP::ZlibDecompressor(sumidero));
  return Bytes(out.begin(), out.end());
}

struct CasoLinea {
  const char* nombre;
  char codigo;
  size_t bytes;
  bool azar;
};

// Compresses each case once and has two independent decoders read the same bytes, so an error that
// one of them tolerates can still be caught by the other.
class InteropLinea : public ::testing::TestWithParam<CasoLinea> {};

TEST_P(InteropLinea, ZlibAndTheCryptoLibraryInflateWhatWeSend) {
  const CasoLinea c = GetParam();
  const Bytes in = c.azar ? aleatorios(c.bytes) : prueba::registros_mercado(c.bytes);
  Compresion_Pool pool;
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, c.codigo));
  ASSERT_TRUE(z);
  const bool gzip = c.codigo == '2';
  EXPECT_EQ(inflado_zlib(z.get(), n, gzip), in);
  Bytes por_cryptopp;
  ASSERT_NO_THROW(por_cryptopp = inflado_cryptopp(z.get(), n, gzip));
  EXPECT_EQ(por_cryptopp, in);
}

// The sizes cover empty and one-byte input and go past the format's limits: 70000 random bytes
// exceed the 65535 a single stored deflate block can hold, and 300000 bytes of records span many
// 32768-byte windows.
INSTANTIATE_TEST_SUITE_P(
    Casos, InteropLinea,
    ::testing::Values(CasoLinea{"zlib_vacio", '1', 0, false}, CasoLinea{"zlib_un_byte", '1', 1, false},
                      CasoLinea{"zlib_bloque", '1', 50000, false}, CasoLinea{"zlib_azar", '1', 70000, true},
                      CasoLinea{"zlib_grande", '1', 300000, false}, CasoLinea{"gzip_vacio", '2', 0, false},
                      CasoLinea{"gzip_bloque", '2', 50000, false}, CasoLinea{"gzip_azar", '2', 70000, true},
                      CasoLinea{"gzip_grande", '2', 300000, false}),
    [](const ::testing::TestParamInfo<CasoLinea>& i) { return std::string(i.param.nombre); });

// Streams of older peers: the crypto library's zlib and gzip compressors (what
// earlier versions sent) and zlib, at several levels and windows.
struct CasoPar {
  const char* nombre;
  char codigo;
  int nivel;
  int ventana;  // log2 of the window
  bool de_zlib;  // made by zlib (else by the crypto library)
};

// Builds the foreign stream for a case. Codes other than '2' give zlib framing; in the crypto
// library branch the source owns the whole chain, as in inflado_cryptopp.
Bytes comprimido_por(const CasoPar& c, const Bytes& in) {
  if (!c.de_zlib) {
    std::string out;
    CryptoPP::BufferedTransformation* sumidero = new CryptoPP::StringSink(out);
    if (c.codigo == '2')
      CryptoPP::ArraySource(in.data(), in.size(), true, new CryptoPP::Gzip(sumidero, c.nivel, c.ventana));
    else
      CryptoPP::ArraySource(in.data(), in.size(), true, new CryptoPP::ZlibCompressor(sumidero, c.nivel, c.ventana));
    return Bytes(out.begin(), out.end());
  }
  z_stream s{};
  // Adding 16 to the window bits asks zlib for a gzip wrapper, so window 15 is passed as 31.
  EXPECT_EQ(deflateInit2(&s, c.nivel, Z_DEFLATED, c.codigo == '2' ? 16 + c.ventana : c.ventana, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound needs the initialised stream, and its bound is what lets one deflate call with
  // Z_FINISH reach Z_STREAM_END. The buffer is cut to total_out afterwards.
  Bytes out(deflateBound(&s, in.size()));
  s.next_in = const_cast<unsigned char*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

class InteropPares : public ::testing::TestWithParam<CasoPar> {};

TEST_P(InteropPares, TheirStreamsDecompressInBothCallingModes) {
  const CasoPar c = GetParam();
  Compresion_Pool pool;
  // Compressible, nearly incompressible and empty input, each through the same peer settings.
  for (const Bytes& in : {prueba::registros_mercado(50000, 7), aleatorios(20000), Bytes{}}) {
    const Bytes z = comprimido_por(c, in);
    ASSERT_FALSE(z.empty());
    uint32_t n = static_cast<uint32_t>(z.size());
    Arreglo r(pool.comprime.descomprimir(z.data(), n, c.codigo));
    ASSERT_TRUE(r) << in.size();
    EXPECT_EQ(Bytes(r.get(), r.get() + n), in);
    // Sized to exactly the expected output, so the call must succeed without spare room, down to a
    // capacity of 0 for the empty input.
    Bytes b(in.size());
    uint32_t bn = static_cast<uint32_t>(b.size());
    // The compressed length is taken from z again because the allocating call replaced n with the
    // plain length.
    ASSERT_EQ(pool.comprime.descomprimir_en(z.data(), static_cast<uint32_t>(z.size()), b.data(), bn, c.codigo), 0);
    EXPECT_EQ(bn, in.size());
    EXPECT_EQ(b, in);
  }
}

// Window 15 is 32768 bytes and window 9 only 512, so the streams differ in how far back their
// matches may reach.
INSTANTIATE_TEST_SUITE_P(
    Casos, InteropPares,
    ::testing::Values(CasoPar{"cryptopp_zlib_1", '1', 1, 15, false}, CasoPar{"cryptopp_zlib_6", '1', 6, 15, false},
                      CasoPar{"cryptopp_zlib_9", '1', 9, 15, false},
                      CasoPar{"cryptopp_zlib_ventana_9", '1', 6, 9, false},
                      CasoPar{"cryptopp_gzip_6", '2', 6, 15, false}, CasoPar{"cryptopp_gzip_9", '2', 9, 15, false},
                      CasoPar{"zlib_1", '1', 1, 15, true}, CasoPar{"zlib_6", '1', 6, 15, true},
                      CasoPar{"zlib_9_ventana_9", '1', 9, 9, true}, CasoPar{"zlib_gzip_1", '2', 1, 15, true},
                      CasoPar{"zlib_gzip_9", '2', 9, 15, true}),
    [](const ::testing::TestParamInfo<CasoPar>& i) { return std::string(i.param.nombre); });

class InteropAes : public Interop, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(InteropAes, OutputDeciphersWithOpensslAndBack) {
  const uint32_t len = GetParam();
  // The length doubles as the seed, so each case has its own data.
  const Bytes in = prueba::registros_mercado(len, len);
  Cifrado_aes aes;
  ASSERT_EQ(aes.generar_clave(), 0);
  const std::string k = hexa(aes.get_clave(0), aes.get_longitud_clave(0));
  const std::string iv = hexa(Cifrado_aes::iv(), 16);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  ASSERT_EQ(aes.encriptar(c, cn, in.data(), len, true), 0);
  // With true as the last argument encriptar allocates the buffer, and cg takes over freeing it.
  Arreglo cg(c);
  escribe("c.bin", c, cn);
  const std::string base = "openssl enc -aes-256-cbc -K " + k + " -iv " + iv;
  ASSERT_EQ(ejecuta(base + " -d -in '" + ruta("c.bin") + "' -out '" + ruta("p.bin") + "'"), 0) << error();
  EXPECT_EQ(lee("p.bin"), in);
  // openssl's encryption deciphers with ours and is byte-identical.
  escribe("q.bin", in.data(), in.size());
  // Given an explicit key and IV, openssl writes no salt header, so its file can be compared byte
  // for byte with ours.
  ASSERT_EQ(ejecuta(base + " -e -in '" + ruta("q.bin") + "' -out '" + ruta("q.enc") + "'"), 0) << error();
  Bytes o = lee("q.enc");
  // Must hold before the comparison, which reads o.size() bytes from c.
  ASSERT_EQ(o.size(), cn);
  EXPECT_TRUE(std::equal(o.begin(), o.end(), c));
}

// Lengths around the 16-byte block. Padding always adds 1 to 16 bytes, so 0 and 15 encrypt to 16
// bytes, 16 to 32, and 50000, an exact multiple, to 50016.
INSTANTIATE_TEST_SUITE_P(Longitudes, InteropAes, ::testing::Values(0u, 15u, 16u, 50000u));

class InteropRsa : public Interop, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    // Has to run first, because escribe needs the directory it creates.
    Interop::SetUp();
    ASSERT_EQ(GenerateRSAKeyBin(privada_, publica_, 1024), 0);
    escribe("priv.der", privada_.data(), privada_.size());
    escribe("pub.der", publica_.data(), publica_.size());
    // Slot 0 takes the private key and slot 1 the public one; openssl gets the same keys from the
    // DER files.
    rsa_.set_clave(reinterpret_cast<const unsigned char*>(privada_.data()), static_cast<uint32_t>(privada_.size()), 0);
    rsa_.set_clave(reinterpret_cast<const unsigned char*>(publica_.data()), static_cast<uint32_t>(publica_.size()), 1);
  }
  // Appended straight after a quoted path, hence the leading space. Both digests are spelled out
  // because the two sides must agree on them for the padding to decode.
  const std::string oaep = " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1";
  std::string privada_, publica_;
  Cifrado_rsa rsa_;
};

TEST_P(InteropRsa, OpensslEncryptsUnderOurPublicKeyWeDecipher) {
  // 32 bytes: a session key; 86: the most one OAEP-SHA1 block of a 1024-bit
  // key can carry (more than the 85 we put in each part ourselves).
  const uint32_t len = GetParam();
  const Bytes clave = prueba::registros_mercado(len, 3);
  escribe("k.bin", clave.data(), clave.size());
  ASSERT_EQ(ejecuta("openssl pkeyutl -encrypt -pubin -keyform DER -inkey '" + ruta("pub.der") + "'" + oaep +
                    " -in '" + ruta("k.bin") + "' -out '" + ruta("k.enc") + "'"),
            0)
      << error();
  Bytes enc = lee("k.enc");
  // A 1024-bit modulus gives 128-byte blocks. OAEP with SHA-1 uses 2*20+2 = 42 of them, which
  // leaves the 86 of the larger case.
  ASSERT_EQ(enc.size(), 128u);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(rsa_.desencriptar(p, pn, enc.data(), 128, true), 0);
  Arreglo pg(p);
  ASSERT_EQ(pn, len);
  EXPECT_TRUE(std::equal(clave.begin(), clave.end(), p));
  // The non-allocating form used by the key exchange (1024 bytes) as well.
  unsigned char buf[1024];
  // The pointer is passed by reference, so the array needs a pointer variable of its own. cap goes
  // in as the room available and comes back as the plain length.
  unsigned char* q = buf;
  uint32_t cap = sizeof buf;
  ASSERT_EQ(rsa_.desencriptar(q, cap, enc.data(), 128, false), 0);
  EXPECT_EQ(cap, len);
}

TEST_P(InteropRsa, WeEncryptOpensslDeciphersWithOurPrivateKey) {
  // Caps the 86 case at the size of one part, 85, so the output stays a single 128-byte block that
  // one pkeyutl call can decrypt.
  const uint32_t len = std::min<uint32_t>(GetParam(), Cifrado_rsa::PARTE_PLANA);
  const Bytes clave = prueba::registros_mercado(len, 4);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  // Whatever the call writes on standard error is captured and dropped; it is not part of what is
  // checked.
  testing::internal::CaptureStderr();
  ASSERT_EQ(rsa_.encriptar(c, cn, clave.data(), len, true), 0);
  testing::internal::GetCapturedStderr();
  Arreglo cg(c);
  ASSERT_EQ(cn, 128u);
  escribe("s.enc", c, cn);
  ASSERT_EQ(ejecuta("openssl pkeyutl -decrypt -keyform DER -inkey '" + ruta("priv.der") + "'" + oaep + " -in '" +
                    ruta("s.enc") + "' -out '" + ruta("s.bin") + "'"),
            0)
      << error();
  EXPECT_EQ(lee("s.bin"), clave);
}

INSTANTIATE_TEST_SUITE_P(Longitudes, InteropRsa, ::testing::Values(32u, 86u));

}  // namespace
