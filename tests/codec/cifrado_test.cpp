// Ciphers, key slots, the Cifra front and the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libqor/codec/cifrado_aes.h"
#include "libqor/codec/cifrado_des.h"
#include "libqor/codec/cifrado_nulo.h"
#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/cifrado_rsa.h"
#include "libqor/codec/generate_rsa_key_bin.h"
#include "tests/codec/registros_mercado.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Arreglo = std::unique_ptr<unsigned char[]>;

// Exercises each cipher directly and through the pool, whose cifra front picks one by a
// one-character code. Keys go into numbered slots before any work, and a result of 0 means success
// while negative codes name the kind of failure. The length argument is read and written: it
// brings the room when the caller supplies the buffer and returns the bytes produced. When the
// last argument is true the cipher allocates the output with new[], so tests hand the pointer to
// an Arreglo to free it. Calls expected to write to stderr are wrapped in a capture, which keeps
// the test output readable and lets the text be checked.
const unsigned char kClave32[] = "0123456789ABCDEF0123456789ABCDEF";

// Gives a view into the string without copying, so the string must outlive the use of the pointer.
const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
uint32_t n32(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// One key pair for the whole program: generation is the slow step.
struct Par {
  std::string privada, publica;
  // An EXPECT is used because the ASSERT forms return from the function and cannot be used in a
  // constructor.
  Par() { EXPECT_EQ(GenerateRSAKeyBin(privada, publica, 1024), 0); }
};
// The pair is built at the first call, so a run that selects no RSA test does not pay for it, and
// later calls share the same keys.
const Par& par() {
  static Par p;
  return p;
}

// Slot 0 takes the private key, which deciphering needs, and slot 1 the public key, which
// enciphering needs. Swapping the two numbers would break both directions.
void carga_rsa(Cifrado_i& rsa) {
  rsa.set_clave(u(par().privada), n32(par().privada), 0);
  rsa.set_clave(u(par().publica), n32(par().publica), 1);
}

TEST(CifradoPool, RegistersTheFourCiphersInOrder) {
  Cifrado_Pool pool;
  ASSERT_EQ(pool.propios.size(), 4u);
  // Order of registration in the pool; the lookup below goes by code and does not depend on it.
  const char orden[] = {'3', '2', '1', '0'};
  const char* nombres[] = {"AES-Rijndael", "RSA", "DES-3", "Cifrado NULA"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pool.propios[i]->codigo, orden[i]);
    EXPECT_STREQ(pool.cifra.obtener(orden[i])->nombre, nombres[i]);
  }
  // It carries code '0' like the one already registered. The second registration is refused and
  // the lookup must go on giving the pool's own object.
  Cifrado_nulo otro;
  EXPECT_EQ(pool.cifra.registrar(&otro), -1);
  EXPECT_NE(pool.cifra.obtener('0'), &otro);
}

TEST(GenerateRSAKeyBin, MakesDerKeysOfTheExpectedForms) {
  const Par& p = par();
  // PKCS#8 PrivateKeyInfo and X.509 SubjectPublicKeyInfo are DER SEQUENCEs;
  // for 1024-bit keys they are about 630 and 160 bytes.
  ASSERT_GT(p.privada.size(), 600u);
  ASSERT_GT(p.publica.size(), 150u);
  // 0x30 is the DER tag of a SEQUENCE, so this checks the outer form only; the round trips prove
  // that the keys work.
  EXPECT_EQ(static_cast<unsigned char>(p.privada[0]), 0x30);
  EXPECT_EQ(static_cast<unsigned char>(p.publica[0]), 0x30);
  std::string a, b;
  ASSERT_EQ(GenerateRSAKeyBin(a, b, 1024), 0);
  EXPECT_NE(a, p.privada) << "every call makes a fresh pair";
}

// ---- requiere_clave ----------------------------------------------------------
struct CasoRequiere {
  char codigo;
  // May name a slot the cipher does not have; those rows expect false both times.
  int slot;
  bool fresco;       // on a fresh cipher
  bool tras_clave;   // after set_clave(slot)
};

class RequiereClave : public ::testing::TestWithParam<CasoRequiere> {};

TEST_P(RequiereClave, TrueOnlyForAnExistingEmptySlot) {
  const CasoRequiere c = GetParam();
  Cifrado_Pool pool;
  Cifrado_i* k = pool.cifra.obtener(c.codigo);
  EXPECT_EQ(k->requiere_clave(c.slot), c.fresco);
  // The result is left unchecked because some rows name a missing slot, where a refusal is the
  // normal outcome.
  k->set_clave(kClave32, 32, c.slot);
  EXPECT_EQ(k->requiere_clave(c.slot), c.tras_clave);
}

// RSA ('2') has slots 0 and 1, and AES ('3') only slot 0. The null cipher never asks for a key.
// Slots out of range, such as -1 or 2, answer false rather than true, so a caller looping on this
// answer does not wait for a key that can't be stored.
INSTANTIATE_TEST_SUITE_P(Casos, RequiereClave,
                         ::testing::Values(CasoRequiere{'3', 0, true, false}, CasoRequiere{'1', 0, true, false},
                                           CasoRequiere{'2', 0, true, false}, CasoRequiere{'2', 1, true, false},
                                           CasoRequiere{'3', 1, false, false}, CasoRequiere{'2', 2, false, false},
                                           CasoRequiere{'0', 0, false, false}, CasoRequiere{'3', -1, false, false}));

class GenerarClave : public ::testing::TestWithParam<char> {};

TEST_P(GenerarClave, FillsSlotZero) {
  Cifrado_Pool pool;
  Cifrado_i* k = pool.cifra.obtener(GetParam());
  ASSERT_EQ(k->generar_clave(), 0);
  EXPECT_FALSE(k->requiere_clave(0));
  // A filled slot must also report a length, since callers copy the key out with get_clave and
  // this number.
  EXPECT_GT(k->get_longitud_clave(0), 0u);
}

// The null cipher is absent because it needs no key; its own test further down checks that
// generar_clave still returns 0.
INSTANTIATE_TEST_SUITE_P(Codigos, GenerarClave, ::testing::Values('3', '2', '1'));

TEST(CifradoAes, GeneratedKeyIs32UpperHexCharacters) {
  Cifrado_aes a, b;
  ASSERT_EQ(a.generar_clave(), 0);
  ASSERT_EQ(b.generar_clave(), 0);
  ASSERT_EQ(a.get_longitud_clave(0), 32u);
  // Built with an explicit length, so the check does not rely on a terminator after the key.
  const std::string k(reinterpret_cast<const char*>(a.get_clave(0)), 32);
  EXPECT_TRUE(std::all_of(k.begin(), k.end(), [](char ch) { return std::isdigit(ch) || (ch >= 'A' && ch <= 'F'); }))
      << "key not in 0-9A-F";
  // Two objects made one after the other must not share a key, as they would with a fixed seed.
  EXPECT_NE(0, std::memcmp(a.get_clave(0), b.get_clave(0), 32));
}

TEST(CifradoRsa, GeneratedPairWorksBothWays) {
  Cifrado_rsa r;
  ASSERT_EQ(r.generar_clave(), 0);
  // One call fills both slots, so the object can encipher and decipher without a set_clave.
  EXPECT_FALSE(r.requiere_clave(1));
  const std::string msg = "clave de sesion de prueba";
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  // RSA enciphering writes progress lines to stderr even when it succeeds.
  testing::internal::CaptureStderr();
  ASSERT_EQ(r.encriptar(c, cn, u(msg), n32(msg), true), 0);
  testing::internal::GetCapturedStderr();
  // Takes over the array at once, so a failing ASSERT below does not leak it; c stays usable as a
  // plain pointer.
  Arreglo cg(c);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(r.desencriptar(p, pn, c, cn, true), 0);
  Arreglo pg(p);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), pn), msg);
}

TEST(Cifrado, SetClaveReplacesAndGetReturnsCopy) {
  Cifrado_aes a;
  // An empty slot gives null and length 0, so callers must test before reading.
  EXPECT_EQ(a.get_clave(0), nullptr);
  EXPECT_EQ(a.get_longitud_clave(0), 0u);
  unsigned char k[16];
  std::memset(k, 'x', sizeof k);
  ASSERT_EQ(a.set_clave(k, 16, 0), 0);
  k[0] = 'y';  // the cipher holds its own copy
  EXPECT_EQ(a.get_clave(0)[0], 'x');
  // The new key is longer than the old one, so this also shows that the stored length follows the
  // replacement.
  ASSERT_EQ(a.set_clave(kClave32, 32, 0), 0);
  EXPECT_EQ(a.get_longitud_clave(0), 32u);
  EXPECT_EQ(a.set_clave(k, 16, 1), -1) << "AES has one slot";
}

// ---- AES lengths ---------------------------------------------------------------
class AesLongitud : public ::testing::TestWithParam<uint32_t> {};

TEST_P(AesLongitud, OutputIsNextMultipleOf16AndRoundTrips) {
  const uint32_t n = GetParam();
  const Bytes in = prueba::registros_mercado(n, n + 1);
  Cifrado_aes a;
  a.set_clave(kClave32, 32, 0);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  ASSERT_EQ(a.encriptar(c, cn, in.data(), n, true), 0);
  Arreglo cg(c);
  // Padding is always added, even to a full block: 15 bytes give 16, 16 give 32, 0 give 16 and
  // 50000 give 50016. A buffer sized by rounding up alone would be one block short for exact
  // multiples.
  EXPECT_EQ(cn, 16u * (n / 16u + 1u));
  // Callers that bring their own buffer size it with this function, so it must agree with what the
  // cipher really writes.
  EXPECT_EQ(cn, Cifrado_aes::longitud_cifrada(n));
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(a.desencriptar(p, pn, c, cn, true), 0);
  Arreglo pg(p);
  // The comparison below reads n bytes from p, so a wrong length has to stop the test first.
  ASSERT_EQ(pn, n);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), p));
}

// Covers every length of a first block, both sides of the 16 and 32 byte boundaries, and one large
// buffer.
INSTANTIATE_TEST_SUITE_P(Longitudes, AesLongitud,
                         ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u,
                                           16u, 17u, 31u, 32u, 33u, 50000u));

TEST(CifradoAes, PiecesFormEqualsOneBuffer) {
  const Bytes in = prueba::registros_mercado(1000);
  Cifrado_aes a;
  a.set_clave(kClave32, 32, 0);
  // The pieces hold 10, 989 and 1 bytes and meet at 10 and 999, neither a multiple of 16. A cipher
  // that padded or restarted at each piece would give a different output.
  const unsigned char* piezas[3] = {in.data(), in.data() + 10, in.data() + 999};
  const uint32_t lens[3] = {10, 989, 1};
  unsigned char *x = nullptr, *y = nullptr;
  uint32_t xn = 0, yn = 0;
  ASSERT_EQ(a.encriptar(x, xn, piezas, lens, 3, true), 0);
  ASSERT_EQ(a.encriptar(y, yn, in.data(), 1000, true), 0);
  Arreglo gx(x), gy(y);
  ASSERT_EQ(xn, yn);
  // Equal bytes from two separate calls also mean that the output depends only on the key and the
  // input.
  EXPECT_EQ(0, std::memcmp(x, y, xn));
}

TEST(CifradoAes, CapacityIsCheckedBeforeWriting) {
  const Bytes in = prueba::registros_mercado(40);
  Cifrado_aes a;
  a.set_clave(kClave32, 32, 0);
  // The fill value shows any byte written before a refusal.
  Bytes buf(64, 0xEE);
  unsigned char* p = buf.data();
  // 40 bytes encipher to 48, so 47 is the largest room that must be refused.
  uint32_t cap = 47;
  EXPECT_EQ(a.encriptar(p, cap, in.data(), 40, false), -2);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](unsigned char x) { return x == 0xEE; }));
  cap = 48;
  ASSERT_EQ(a.encriptar(p, cap, in.data(), 40, false), 0);
  EXPECT_EQ(cap, 48u);
  // Deciphering needs room for the 40 plain bytes, not for the 48 enciphered ones; 39 is one
  // short.
  Bytes plano(39, 0xEE);
  unsigned char* q = plano.data();
  uint32_t qn = 39;
  EXPECT_EQ(a.desencriptar(q, qn, buf.data(), 48, false), -2);
  EXPECT_TRUE(std::all_of(plano.begin(), plano.end(), [](unsigned char x) { return x == 0xEE; }));
}

// ---- failures: missing key, wrong key, bad input -------------------------------
struct CasoFalla {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* nombre;
  char codigo;
  bool descifrar;
  int rc;
};

class FallaCifra : public ::testing::TestWithParam<CasoFalla> {};

TEST_P(FallaCifra, FrontGivesNullLengthZeroAndReportsTheCode) {
  const CasoFalla c = GetParam();
  Cifrado_Pool pool;
  const Bytes in(128, 'a');
  uint32_t n = static_cast<uint32_t>(in.size());
  testing::internal::CaptureStderr();
  // The front returns the array itself, or null, and changes n in place: it goes in as 128 and
  // must come out as 0.
  Arreglo r(c.descifrar ? pool.cifra.descifrar(in.data(), n, c.codigo) : pool.cifra.cifrar(in.data(), n, c.codigo));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(n, 0u);
  // The line carries the cipher's own code, for example "Cifra::cifra()=>-3". It is the only way
  // to learn the reason, as the front returns just a null pointer.
  const std::string linea =
      std::string(c.descifrar ? "Cifra::descifra()=>" : "Cifra::cifra()=>") + std::to_string(c.rc) + "\n";
  EXPECT_NE(err.find(linea), std::string::npos) << err;
}

// A new pool holds no keys, so each cipher refuses both directions with -3 before looking at the
// data.
INSTANTIATE_TEST_SUITE_P(SinClave, FallaCifra,
                         ::testing::Values(CasoFalla{"aes_cifrar", '3', false, -3},
                                           CasoFalla{"aes_descifrar", '3', true, -3},
                                           CasoFalla{"des_cifrar", '1', false, -3},
                                           CasoFalla{"des_descifrar", '1', true, -3},
                                           CasoFalla{"rsa_cifrar", '2', false, -3},
                                           CasoFalla{"rsa_descifrar", '2', true, -3}),
                         [](const ::testing::TestParamInfo<CasoFalla>& i) { return std::string(i.param.nombre); });

// An unknown code also gives null but leaves the length alone, unlike a cipher that fails, which
// sets it to 0. Callers can tell the two apart by the length.
TEST(Cifra, UnregisteredCodeKeepsLength) {
  Cifrado_Pool pool;
  uint32_t n = 5;
  EXPECT_EQ(pool.cifra.cifrar(kClave32, n, '7'), nullptr);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(pool.cifra.descifrar(kClave32, n, '7'), nullptr);
  EXPECT_EQ(n, 5u);
}

TEST(CifradoAes, BadLengthOrWrongKeyGivesMinus5WithLine) {
  Cifrado_aes a;
  a.set_clave(kClave32, 32, 0);
  const Bytes in = prueba::registros_mercado(100);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  ASSERT_EQ(a.encriptar(c, cn, in.data(), 100, true), 0);
  Arreglo cg(c);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  testing::internal::CaptureStderr();
  // 100 bytes encipher to 112, so this passes 109, which is not a whole number of blocks.
  EXPECT_EQ(a.desencriptar(p, pn, c, cn - 3, true), -5);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(":Crypt_aes::desencriptar ==>"), std::string::npos) << err;
  Cifrado_aes otra;
  otra.set_clave(reinterpret_cast<const unsigned char*>("FEDCBA9876543210FEDCBA9876543210"), 32, 0);
  testing::internal::CaptureStderr();
  // A wrong key almost always breaks the padding.
  int rc = otra.desencriptar(p, pn, c, cn, true);
  testing::internal::GetCapturedStderr();
  // Wrong plain text can end in bytes that look like padding, for instance a final 0x01. The call
  // then succeeds and allocates, so the array must be freed and the content compared.
  if (rc == 0) {
    Arreglo pg(p);
    EXPECT_FALSE(pn == 100 && std::equal(in.begin(), in.end(), p));
  } else {
    EXPECT_EQ(rc, -5);
  }
  // An invalid key length is a library error, not a crash.
  Cifrado_aes corta;
  // AES keys have 16, 24 or 32 bytes. The slot accepts 10, and the error appears only when the key
  // is used; -5 instead of -3 shows that it was stored.
  corta.set_clave(kClave32, 10, 0);
  EXPECT_EQ(corta.encriptar(p, pn, in.data(), 100, true), -5);
}

TEST(CifradoDes, RoundTripAndWrongPassphrase) {
  Cifrado_des d;
  // DES-3 takes a passphrase of free length, here 13 characters, and not a key of fixed size.
  const std::string frase = "frase de paso";
  d.set_clave(u(frase), n32(frase), 0);
  const Bytes in = prueba::registros_mercado(3000);
  unsigned char* c = nullptr;
  uint32_t cn = 0;
  ASSERT_EQ(d.encriptar(c, cn, in.data(), 3000, true), 0);
  Arreglo cg(c);
  // Only growth is required here; the exact length is left to the cipher.
  EXPECT_GT(cn, 3000u);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(d.desencriptar(p, pn, c, cn, true), 0);
  Arreglo pg(p);
  ASSERT_EQ(pn, 3000u);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), p));

  Cifrado_des otro;
  const std::string mala = "otra frase";
  otro.set_clave(u(mala), n32(mala), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(otro.desencriptar(p, pn, c, cn, true), -5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(":Crypt_des::desencriptar ==>"), std::string::npos) << err;
}

struct CasoPiezas {
  char codigo;
  int rc;
};

class PiezasNoSoportadas : public ::testing::TestWithParam<CasoPiezas> {};

TEST_P(PiezasNoSoportadas, PiecesForm) {
  Cifrado_Pool pool;
  Cifrado_i* k = pool.cifra.obtener(GetParam().codigo);
  // Both slots are filled so that a refusal can't be the -3 of a missing key. A cipher without
  // slot 1 just refuses the second call.
  k->set_clave(kClave32, 32, 0);
  k->set_clave(kClave32, 32, 1);
  const unsigned char* piezas[1] = {kClave32};
  const uint32_t lens[1] = {5};
  unsigned char* out = nullptr;
  uint32_t n = 0;
  const int rc = k->encriptar(out, n, piezas, lens, 1, true);
  EXPECT_EQ(rc, GetParam().rc);
  // The array belongs to the caller only after success.
  if (rc == 0) delete[] out;
}

// DES-3 and RSA do not offer the form with several pieces and answer -1; AES and the null cipher
// accept it.
INSTANTIATE_TEST_SUITE_P(Codigos, PiezasNoSoportadas,
                         ::testing::Values(CasoPiezas{'1', -1}, CasoPiezas{'2', -1}, CasoPiezas{'3', 0},
                                           CasoPiezas{'0', 0}));

TEST(CifradoNulo, PiecesOverCapacityIsMinus1) {
  Cifrado_nulo c;
  const unsigned char* piezas[2] = {kClave32, kClave32};
  const uint32_t lens[2] = {10, 10};
  // The two pieces add up to 20 bytes, so 19 is one short. The null cipher answers -1 here, where
  // AES uses -2 for lack of room.
  unsigned char buf[19];
  unsigned char* p = buf;
  uint32_t n = sizeof buf;
  EXPECT_EQ(c.encriptar(p, n, piezas, lens, 2, false), -1);
  n = 20;
  unsigned char buf2[20];
  p = buf2;
  EXPECT_EQ(c.encriptar(p, n, piezas, lens, 2, false), 0);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(c.generar_clave(), 0);
  EXPECT_FALSE(c.requiere_clave(0));
}

// ---- RSA parts ----------------------------------------------------------------
struct CasoRsa {
  uint32_t entrada;
  // The input length divided by 85, rounded up.
  uint32_t partes;
};

class RsaPartes : public ::testing::TestWithParam<CasoRsa> {};

TEST_P(RsaPartes, PartsOf85GiveBlocksOf128AndRoundTrip) {
  const CasoRsa c = GetParam();
  Cifrado_rsa r;
  carga_rsa(r);
  const Bytes in = prueba::registros_mercado(c.entrada);
  unsigned char* x = nullptr;
  uint32_t xn = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(r.encriptar(x, xn, in.data(), c.entrada, true), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  Arreglo gx(x);
  // Each part, even a short last one, becomes a full 128-byte block, the size of a 1024-bit key:
  // 86 bytes make 2 parts and 256 bytes, 171 make 3 and 384.
  EXPECT_EQ(xn, c.partes * 128u);
  // These progress lines have a fixed form: the count of parts, the size of a block and the total
  // written.
  EXPECT_NE(err.find("cifrar=>PARTES=" + std::to_string(c.partes) + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("cifrar=>OFFSET=128\n"), std::string::npos);
  EXPECT_NE(err.find("cifrar=>TERMINA=" + std::to_string(xn) + "\n"), std::string::npos);
  unsigned char* p = nullptr;
  uint32_t pn = 0;
  ASSERT_EQ(r.desencriptar(p, pn, x, xn, true), 0);
  Arreglo gp(p);
  ASSERT_EQ(pn, c.entrada);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), p));
}

// The lengths stand on both sides of 85 and 170, where one more byte costs one more block.
INSTANTIATE_TEST_SUITE_P(Longitudes, RsaPartes,
                         ::testing::Values(CasoRsa{1, 1}, CasoRsa{32, 1}, CasoRsa{85, 1}, CasoRsa{86, 2},
                                           CasoRsa{170, 2}, CasoRsa{171, 3}));

TEST(CifradoRsa, CapacityOf1024AcceptsTwelvePartsAndRefusesThirteen) {
  Cifrado_rsa r;
  carga_rsa(r);
  // These are 1020, 1024 and 1105 bytes. The middle one needs a thirteenth part for its last 4
  // bytes and still fits exactly, so the limit is the plain length and not the number of parts.
  for (uint32_t n : {12u * 85u, 12u * 85u + 4u, 13u * 85u}) {
    const Bytes in = prueba::registros_mercado(n);
    unsigned char* x = nullptr;
    uint32_t xn = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(r.encriptar(x, xn, in.data(), n, true), 0);
    testing::internal::GetCapturedStderr();
    Arreglo gx(x);
    Bytes buf(1024, 0xEE);
    unsigned char* p = buf.data();
    uint32_t cap = 1024;
    const int rc = r.desencriptar(p, cap, x, xn, false);
    if (n <= 1024) {
      ASSERT_EQ(rc, 0) << n;
      EXPECT_EQ(cap, n);
      EXPECT_TRUE(std::equal(in.begin(), in.end(), buf.begin()));
    } else {
      EXPECT_EQ(rc, -2) << n;
      // The first twelve parts would have fitted, yet nothing may be written when the whole does
      // not.
      EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](unsigned char b) { return b == 0xEE; }));
    }
  }
}

TEST(CifradoRsa, EmptyInputIsGeneralError) {
  Cifrado_rsa r;
  carga_rsa(r);
  unsigned char* x = nullptr;
  uint32_t xn = 0;
  // No bytes means no parts, so both directions refuse it although the keys are present.
  EXPECT_EQ(r.encriptar(x, xn, kClave32, 0, true), -1);
  EXPECT_EQ(r.desencriptar(x, xn, kClave32, 0, true), -1);
  EXPECT_STREQ(r.texto_error(-1), "ERROR GENERAL");
}

TEST(CifradoRsa, LibraryErrorsAreMinus4) {
  Cifrado_rsa r;
  carga_rsa(r);
  // 128 bytes is a full block, so the length passes and the failure comes from the RSA operation
  // itself.
  const Bytes basura(128, 0x5A);
  unsigned char* x = nullptr;
  uint32_t xn = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.desencriptar(x, xn, basura.data(), 128, true), -4);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(":Crypt_rsa::desencriptar ==>"), std::string::npos) << err;
  // A public key that is not DER.
  Cifrado_rsa mala;
  // The slot stores any bytes without looking at them, so a bad key shows up only on use.
  // Enciphering reads slot 1 alone, which is why slot 0 can stay empty.
  mala.set_clave(kClave32, 32, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mala.encriptar(x, xn, kClave32, 10, true), -4);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(":Crypt_rsa::encriptar ==>"), std::string::npos) << err;
}

struct CasoTexto {
  int rc;
  const char* texto;
};

class RsaTextoError : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(RsaTextoError, Table) {
  Cifrado_rsa r;
  EXPECT_STREQ(r.texto_error(GetParam().rc), GetParam().texto);
}

// RSA names each code with its own text. Failures inside the library are -4 here, while AES and
// DES-3 report them as -5.
INSTANTIATE_TEST_SUITE_P(Codigos, RsaTextoError,
                         ::testing::Values(CasoTexto{0, "OK"}, CasoTexto{-1, "ERROR GENERAL"},
                                           CasoTexto{-2, "ERROR: AREA SALIDA INSUF."},
                                           CasoTexto{-3, "ERROR: SIN CLAVE DEFINIDA"},
                                           CasoTexto{-4, "ERROR: FALLA DE LA LIBRERIA RSA"}));

TEST(Cifrado, TextoErrorOfTheOthers) {
  Cifrado_Pool pool;
  // RSA is left out because it has its own texts; these three know only OK and ERROR.
  for (char c : {'0', '1', '3'}) {
    EXPECT_STREQ(pool.cifra.obtener(c)->texto_error(0), "OK");
    EXPECT_STREQ(pool.cifra.obtener(c)->texto_error(-5), "ERROR");
  }
}

TEST(Cifra, NonAllocatingCallsCompressThenEncipherAndBack) {
  Cifrado_Pool pool;
  pool.cifra.obtener('3')->set_clave(kClave32, 32, 0);
  const Bytes in = prueba::registros_mercado(777);
  // 777 bytes need 49 blocks, so the first buffer has 784 bytes. The second has exactly the plain
  // length: deciphering must not ask for spare room for the padding.
  Bytes c(Cifrado_aes::longitud_cifrada(777)), p(777);
  uint32_t cn = static_cast<uint32_t>(c.size()), pn = static_cast<uint32_t>(p.size());
  ASSERT_EQ(pool.cifra.cifrar_en(in.data(), 777, c.data(), cn, '3'), 0);
  // cn went in as the capacity and now holds the enciphered length, so it can be passed straight
  // on as the input length.
  ASSERT_EQ(pool.cifra.descifrar_en(c.data(), cn, p.data(), pn, '3'), 0);
  EXPECT_EQ(p, in);
  uint32_t poca = 10;
  testing::internal::CaptureStderr();
  // The call that does not allocate returns the cipher's code directly, and -1 for an unregistered
  // cipher code.
  EXPECT_EQ(pool.cifra.cifrar_en(in.data(), 777, c.data(), poca, '3'), -2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pool.cifra.cifrar_en(in.data(), 777, c.data(), cn, '8'), -1);
}

}  // namespace
