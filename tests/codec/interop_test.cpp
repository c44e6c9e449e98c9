// Our codec outputs read by independent implementations (system zlib, gzip,
// openssl) and the reverse.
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

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/codec_interop_XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string ruta(const char* nombre) const { return dir_ + "/" + nombre; }
  void escribe(const char* nombre, const void* d, size_t n) const {
    std::ofstream f(ruta(nombre), std::ios::binary);
    f.write(static_cast<const char*>(d), static_cast<std::streamsize>(n));
  }
  Bytes lee(const char* nombre) const {
    std::ifstream f(ruta(nombre), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Runs a command built only from our own temporary paths and hex texts.
  int ejecuta(const std::string& cmd) const { return std::system((cmd + " 2>" + ruta("err.txt")).c_str()); }
  std::string error() const {
    Bytes e = lee("err.txt");
    return std::string(e.begin(), e.end());
  }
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
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, '1'));
  ASSERT_TRUE(z);
  Bytes out(in.size() + 16);
  uLongf outn = out.size();
  ASSERT_EQ(uncompress(out.data(), &outn, z.get(), n), Z_OK);
  ASSERT_EQ(outn, in.size());
  out.resize(outn);
  EXPECT_EQ(out, in);
}

TEST_F(Interop, SystemZlibOutputDecompressesWithCode1) {
  const Bytes in = prueba::registros_mercado(20000, 99);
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
  EXPECT_EQ(z[3] & 0x18, 0) << "no file name, no comment";
  escribe("b.gz", z.get(), n);
  ASSERT_EQ(ejecuta("gzip -dc '" + ruta("b.gz") + "' > '" + ruta("b") + "'"), 0) << error();
  EXPECT_EQ(lee("b"), in);
  // And gzip's own output decompresses with code 2.
  ASSERT_EQ(ejecuta("gzip -c '" + ruta("b") + "' > '" + ruta("c.gz") + "'"), 0) << error();
  Bytes g = lee("c.gz");
  uint32_t gn = static_cast<uint32_t>(g.size());
  Arreglo r(pool.comprime.descomprimir(g.data(), gn, '2'));
  ASSERT_TRUE(r);
  ASSERT_EQ(gn, in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), r.get()));
}

class InteropAes : public Interop, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(InteropAes, OutputDeciphersWithOpensslAndBack) {
  const uint32_t len = GetParam();
  const Bytes in = prueba::registros_mercado(len, len);
  Cifrado_aes aes;
  ASSERT_EQ(aes.generar_clave(), 0);
  const std::string k = hexa(aes.get_clave(0), aes.get_longitud_clave(0));
  const std::string iv = hexa(Cifrado_aes::iv(), 16);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  ASSERT_EQ(aes.encriptar(c, cn, in.data(), len, true), 0);
  Arreglo cg(c);
  escribe("c.bin", c, cn);
  const std::string base = "openssl enc -aes-256-cbc -K " + k + " -iv " + iv;
  ASSERT_EQ(ejecuta(base + " -d -in '" + ruta("c.bin") + "' -out '" + ruta("p.bin") + "'"), 0) << error();
  EXPECT_EQ(lee("p.bin"), in);
  // openssl's encryption deciphers with ours and is byte-identical.
  escribe("q.bin", in.data(), in.size());
  ASSERT_EQ(ejecuta(base + " -e -in '" + ruta("q.bin") + "' -out '" + ruta("q.enc") + "'"), 0) << error();
  Bytes o = lee("q.enc");
  ASSERT_EQ(o.size(), cn);
  EXPECT_TRUE(std::equal(o.begin(), o.end(), c));
}

INSTANTIATE_TEST_SUITE_P(Longitudes, InteropAes, ::testing::Values(0u, 15u, 16u, 50000u));

class InteropRsa : public Interop, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    Interop::SetUp();
    ASSERT_EQ(GenerateRSAKeyBin(privada_, publica_, 1024), 0);
    escribe("priv.der", privada_.data(), privada_.size());
    escribe("pub.der", publica_.data(), publica_.size());
    rsa_.set_clave(reinterpret_cast<const unsigned char*>(privada_.data()), static_cast<uint32_t>(privada_.size()), 0);
    rsa_.set_clave(reinterpret_cast<const unsigned char*>(publica_.data()), static_cast<uint32_t>(publica_.size()), 1);
  }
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
  ASSERT_EQ(enc.size(), 128u);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(rsa_.desencriptar(p, pn, enc.data(), 128, true), 0);
  Arreglo pg(p);
  ASSERT_EQ(pn, len);
  EXPECT_TRUE(std::equal(clave.begin(), clave.end(), p));
  // The non-allocating form used by the key exchange (1024 bytes) as well.
  unsigned char buf[1024];
  unsigned char* q = buf;
  uint32_t cap = sizeof buf;
  ASSERT_EQ(rsa_.desencriptar(q, cap, enc.data(), 128, false), 0);
  EXPECT_EQ(cap, len);
}

TEST_P(InteropRsa, WeEncryptOpensslDeciphersWithOurPrivateKey) {
  const uint32_t len = std::min<uint32_t>(GetParam(), Cifrado_rsa::PARTE_PLANA);
  const Bytes clave = prueba::registros_mercado(len, 4);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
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
