// Compression codecs, the Comprime front and the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "libqor/codec/compresion_gzip.h"
#include "libqor/codec/compresion_nula.h"
#include "libqor/codec/compresion_pool.h"
#include "libqor/codec/compresion_zlib.h"
#include "tests/codec/registros_mercado.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Arreglo = std::unique_ptr<unsigned char[]>;

// Checks the compressors through the pool's comprime front and, where the front hides a detail, on
// the codec itself. Input comes from repeatable market records, which shrink well, or from the
// pseudo-random bytes made here, which do not. There are two ways to call: one returns a new array
// the caller must free, the other fills the caller's buffer and returns a code. In both, the
// length argument is overwritten with the size of the result, so tests set it again before reusing
// it. Malformed input is told from lack of room by the line it writes to stderr.
Bytes aleatorios(size_t n) {
  // The fixed seed makes the same bytes on every run, so a failure can be repeated.
  std::mt19937 g(7);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(g());
  return b;
}

// Counts line ends, so a message without a final newline would not be counted.
int lineas(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(CompresionPool, RegistersTheThreeCodecsInOrder) {
  Compresion_Pool pool;
  ASSERT_EQ(pool.propios.size(), 3u);
  // Registration order, highest code first; lookups go by code.
  EXPECT_EQ(pool.propios[0]->codigo, '2');
  EXPECT_EQ(pool.propios[1]->codigo, '1');
  EXPECT_EQ(pool.propios[2]->codigo, '0');
  EXPECT_STREQ(pool.comprime.obtener('0')->nombre, "Compresion NULA");
  EXPECT_STREQ(pool.comprime.obtener('1')->nombre, "ZLIB Compressor (RFC 1950)");
  EXPECT_STREQ(pool.comprime.obtener('2')->nombre, "GZIP Compression (RFC 1952)");
  EXPECT_EQ(pool.comprime.obtener('9'), nullptr);
}

TEST(Comprime, DuplicateRegistrationIsRefusedAndFirstStays) {
  Compresion_Pool pool;
  Compresion_nula otro;  // code '0' again
  // The pointer is kept from before the attempt, so the check shows that the refused codec did not
  // replace the first one.
  Compresion_i* antes = pool.comprime.obtener('0');
  EXPECT_EQ(pool.comprime.registrar(&otro), -1);
  EXPECT_EQ(pool.comprime.obtener('0'), antes);
}

TEST(Comprime, UnregisteredCodeGivesNullAndKeepsLength) {
  Compresion_Pool pool;
  const unsigned char d[] = "abc";
  uint32_t n = 3;
  EXPECT_EQ(pool.comprime.comprimir(d, n, '9'), nullptr);
  // The length stays at 3, unlike a codec failure, which sets it to 0; a caller can tell a wrong
  // code from bad data.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(pool.comprime.descomprimir(d, n, '9'), nullptr);
  EXPECT_EQ(n, 3u);
  unsigned char out[16];
  uint32_t cap = sizeof out;
  EXPECT_EQ(pool.comprime.comprimir_en(d, 3, out, cap, '9'), -1);
}

TEST(Compresion, TextoError) {
  Compresion_zlib z;
  EXPECT_STREQ(z.texto_error(0), "OK");
  EXPECT_STREQ(z.texto_error(-1), "ERROR");
}

// ---- round trips over every code and typical inputs ----------------------
struct CasoIda {
  char codigo;
  const char* nombre;
  size_t bytes;
  // Chooses random bytes, which can't be compressed and so test the growth of the output.
  bool azar;
};

class CompresionIdaVuelta : public ::testing::TestWithParam<CasoIda> {};

TEST_P(CompresionIdaVuelta, BothCallingModesGiveBackTheInput) {
  const CasoIda c = GetParam();
  const Bytes in = c.azar ? aleatorios(c.bytes) : prueba::registros_mercado(c.bytes);
  Compresion_Pool pool;
  // Goes in as the input length and comes out as the compressed length.
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, c.codigo));
  ASSERT_TRUE(z) << "an empty input still gives an (empty) array";
  if (c.codigo == '0') {
    EXPECT_EQ(n, in.size());
  }
  // Only the repetitive records can promise a ratio: 50000 bytes must shrink below 16666. Random
  // or tiny input may even grow.
  if (c.codigo != '0' && !c.azar && c.bytes > 1000) {
    EXPECT_LT(n, in.size() / 3);
  }
  // Callers size their buffers with this bound, so it has to hold for empty and incompressible
  // input too.
  EXPECT_LE(n, Comprime::cota_compresion(static_cast<uint32_t>(in.size())));

  // A copy, because the call overwrites the length and n is needed again below.
  uint32_t m = n;
  Arreglo back(pool.comprime.descomprimir(z.get(), m, c.codigo));
  ASSERT_TRUE(back);
  ASSERT_EQ(m, in.size());
  EXPECT_EQ(0, std::memcmp(back.get(), in.data(), m));

  // Non-allocating mode into reused buffers gives the same bytes.
  Bytes zb(Comprime::cota_compresion(static_cast<uint32_t>(in.size())));
  uint32_t zn = static_cast<uint32_t>(zb.size());
  ASSERT_EQ(pool.comprime.comprimir_en(in.data(), static_cast<uint32_t>(in.size()), zb.data(), zn, c.codigo), 0);
  // The same size and bytes in both modes mean that the choice of mode never changes what is
  // stored or sent.
  ASSERT_EQ(zn, n);
  EXPECT_EQ(0, std::memcmp(zb.data(), z.get(), n));
  // The extra byte keeps the buffer from being empty in the cases with no input.
  Bytes rb(in.size() + 1);
  uint32_t rn = static_cast<uint32_t>(rb.size());
  ASSERT_EQ(pool.comprime.descomprimir_en(zb.data(), zn, rb.data(), rn, c.codigo), 0);
  ASSERT_EQ(rn, in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), rb.begin()));
}

// Covers empty input for each codec, a single byte, blocks that shrink and random blocks that
// don't.
INSTANTIATE_TEST_SUITE_P(
    Casos, CompresionIdaVuelta,
    ::testing::Values(CasoIda{'0', "nula_vacio", 0, false}, CasoIda{'1', "zlib_vacio", 0, false},
                      CasoIda{'2', "gzip_vacio", 0, false}, CasoIda{'0', "nula_bloque", 50000, false},
                      CasoIda{'1', "zlib_bloque", 50000, false}, CasoIda{'2', "gzip_bloque", 50000, false},
                      CasoIda{'1', "zlib_un_byte", 1, false}, CasoIda{'1', "zlib_azar", 70000, true},
                      CasoIda{'2', "gzip_azar", 70000, true}, CasoIda{'1', "zlib_grande", 300000, false}),
    [](const ::testing::TestParamInfo<CasoIda>& i) { return std::string(i.param.nombre); });

TEST(Comprime, EmptyInputGivesValidZlibStreamOfEmptyMessage) {
  Compresion_Pool pool;
  uint32_t n = 0;
  // A null pointer is accepted as long as the length is 0.
  Arreglo z(pool.comprime.comprimir(nullptr, n, '1'));
  ASSERT_TRUE(z);
  ASSERT_GE(n, 6u);  // 2-byte header + empty deflate + Adler-32
  // 0x78 announces deflate with a 32 KB window.
  EXPECT_EQ(z[0], 0x78);
  // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9C is
  // 30876, which is 31 times 996.
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
  // Adler-32 of the empty message is 1.
  EXPECT_EQ(0, std::memcmp(z.get() + n - 4, "\x00\x00\x00\x01", 4));
}

class PiezasIgualAJunto : public ::testing::TestWithParam<char> {};

TEST_P(PiezasIgualAJunto, ThreePiecesCompressLikeTheirConcatenation) {
  const Bytes todo = prueba::registros_mercado(40000);
  // The pieces hold 7, 24993 and 15000 bytes and lie end to end, so together they are exactly the
  // single buffer.
  const unsigned char* piezas[3] = {todo.data(), todo.data() + 7, todo.data() + 25000};
  const uint32_t lens[3] = {7, 25000 - 7, 40000 - 25000};
  Compresion_Pool pool;
  // n1 is only written, since the piece lengths come in their own array; n2 has to carry the input
  // length in.
  uint32_t n1 = 0, n2 = static_cast<uint32_t>(todo.size());
  Arreglo a(pool.comprime.comprimir(piezas, lens, 3, n1, GetParam()));
  Arreglo b(pool.comprime.comprimir(todo.data(), n2, GetParam()));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(n1, n2);
  EXPECT_EQ(0, std::memcmp(a.get(), b.get(), n1));
}

INSTANTIATE_TEST_SUITE_P(Codigos, PiezasIgualAJunto, ::testing::Values('0', '1', '2'));

TEST(CompresionNula, NoPiecesGiveAnEmptyArray) {
  Compresion_nula c;
  unsigned char* out = nullptr;
  uint32_t n = 99;
  ASSERT_EQ(c.comprimir(out, n, nullptr, nullptr, 0, true), 0);
  Arreglo guard(out);
  // An empty result is still a real array, so callers can go on treating null as failure. It needs
  // delete[] like any other.
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(CompresionNula, InPlaceOnlySetsTheLength) {
  Compresion_nula c;
  unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination are the same buffer, so the data is already in place and only the
  // length has to change from 8 to 5.
  unsigned char* out = buf;
  uint32_t n = sizeof buf;
  ASSERT_EQ(c.comprimir(out, n, buf, 5, false), 0);
  EXPECT_EQ(out, buf);
  EXPECT_EQ(n, 5u);
}

// ---- capacity in non-allocating mode ---------------------------------------
class CapacidadCompresion : public ::testing::TestWithParam<char> {};

TEST_P(CapacidadCompresion, ExactFitsAndOneLessFailsWithoutWriting) {
  Compresion_Pool pool;
  Compresion_i* c = pool.comprime.obtener(GetParam());
  const Bytes in = prueba::registros_mercado(5000);
  // The exact size is learned from an allocating call first, since it depends on the data.
  uint32_t exacto = 0;
  {
    unsigned char* p = nullptr;
    ASSERT_EQ(c->comprimir(p, exacto, in.data(), 5000, true), 0);
    delete[] p;
  }
  // The ten spare bytes lie beyond the stated capacity and would show an overrun.
  Bytes buf(exacto + 10, 0xEE);
  unsigned char* p = buf.data();
  uint32_t cap = exacto - 1;
  EXPECT_EQ(c->comprimir(p, cap, in.data(), 5000, false), -1);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](unsigned char x) { return x == 0xEE; }));
  cap = exacto;
  EXPECT_EQ(c->comprimir(p, cap, in.data(), 5000, false), 0);
  EXPECT_EQ(cap, exacto);
  // The first byte after the exact size must keep its fill value.
  EXPECT_EQ(buf[exacto], 0xEE);
  // Pieces form obeys the same rule.
  const unsigned char* piezas[2] = {in.data(), in.data() + 100};
  const uint32_t lens[2] = {100, 4900};
  // Set again, because the successful call above left the exact size in it.
  cap = exacto - 1;
  EXPECT_EQ(c->comprimir(p, cap, piezas, lens, 2, false), -1);
  // Decompressing into a buffer one byte short fails too.
  Bytes r(4999);
  unsigned char* q = r.data();
  // The content has 5000 bytes, so the room is one short.
  uint32_t rc = 4999;
  EXPECT_EQ(c->descomprimir(q, rc, buf.data(), exacto, false), -1);
}

INSTANTIATE_TEST_SUITE_P(Codigos, CapacidadCompresion, ::testing::Values('0', '1', '2'));

// ---- malformed input --------------------------------------------------------
struct CasoMalo {
  const char* nombre;
  // Together with the next field this lets a case feed the output of one codec to another.
  char comprime_con;  // code used to produce the input
  char descomprime_con;
  size_t recorte;  // bytes cut from the end
  const char* linea;
};

class EntradaMala : public ::testing::TestWithParam<CasoMalo> {};

TEST_P(EntradaMala, FrontGivesNullLengthZeroAndOneErrorLine) {
  const CasoMalo c = GetParam();
  Compresion_Pool pool;
  const Bytes in = prueba::registros_mercado(3000);
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, c.comprime_con));
  ASSERT_TRUE(z);
  // Shortening the length is enough to truncate the input; the array itself stays whole.
  n -= static_cast<uint32_t>(c.recorte);
  testing::internal::CaptureStderr();
  Arreglo r(pool.comprime.descomprimir(z.get(), n, c.descomprime_con));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(n, 0u);
  // Exactly one line: the front must not add a second message to the codec's own.
  EXPECT_EQ(lineas(err), 1) << err;
  EXPECT_NE(err.find(c.linea), std::string::npos) << err;
}

// Cutting 1 byte from zlib leaves all data and spoils only the 4-byte checksum; cutting 5 also
// reaches the data before it. The gzip trailer has 8 bytes, so cutting 3 leaves the length field
// incomplete. An incomplete trailer fails even though the content could be decoded.
INSTANTIATE_TEST_SUITE_P(
    Casos, EntradaMala,
    ::testing::Values(CasoMalo{"zlib_como_gzip", '1', '2', 0, ":Compresion_gzip::descomprimir ==>"},
                      CasoMalo{"zlib_truncado", '1', '1', 5, "Compresion_zlib::descomprimir=>algun error\n"},
                      CasoMalo{"zlib_sin_trailer", '1', '1', 1, "Compresion_zlib::descomprimir=>algun error\n"},
                      CasoMalo{"gzip_truncado", '2', '2', 3, ":Compresion_gzip::descomprimir ==>"},
                      CasoMalo{"gzip_como_zlib", '2', '1', 0, "Compresion_zlib::descomprimir=>algun error\n"}),
    [](const ::testing::TestParamInfo<CasoMalo>& i) { return std::string(i.param.nombre); });

// ---- what follows a stream -------------------------------------------------
// A zlib stream ends its input: bytes after it are ignored. A gzip input may
// hold several members (RFC 1952): they are decoded in order and their
// outputs joined; bytes after the last member that do not start another are
// ignored, and a member that starts but does not decode fails the input.
struct CasoCola {
  const char* nombre;
  char codigo;
  // Any other value is appended byte for byte.
  std::string cola;  // "<member>" appends a second stream of the codec's own
  size_t recorte;    // bytes cut from the end of that second stream
  bool valido;
  bool con_segundo;  // the result holds the second stream's content
};

class ColaDeStream : public ::testing::TestWithParam<CasoCola> {};

TEST_P(ColaDeStream, ResultOrRefusalInBothCallingModes) {
  const CasoCola c = GetParam();
  Compresion_Pool pool;
  // Different sizes and contents, so joined output can't be mistaken for one stream decoded twice.
  const Bytes a = prueba::registros_mercado(3000, 1), b = prueba::registros_mercado(2000, 2);
  uint32_t na = static_cast<uint32_t>(a.size()), nb = static_cast<uint32_t>(b.size());
  Arreglo za(pool.comprime.comprimir(a.data(), na, c.codigo));
  Arreglo zb(pool.comprime.comprimir(b.data(), nb, c.codigo));
  ASSERT_TRUE(za && zb);
  Bytes entrada(za.get(), za.get() + na);
  if (c.cola == "<member>")
    entrada.insert(entrada.end(), zb.get(), zb.get() + nb - c.recorte);
  else
    entrada.insert(entrada.end(), c.cola.begin(), c.cola.end());
  Bytes esperado = a;
  if (c.con_segundo) esperado.insert(esperado.end(), b.begin(), b.end());

  uint32_t n = static_cast<uint32_t>(entrada.size());
  testing::internal::CaptureStderr();
  Arreglo r(pool.comprime.descomprimir(entrada.data(), n, c.codigo));
  Bytes buf(a.size() + b.size());  // room for both, so a refusal is never for want of room
  uint32_t bn = static_cast<uint32_t>(buf.size());
  const int rc = pool.comprime.descomprimir_en(entrada.data(), static_cast<uint32_t>(entrada.size()), buf.data(),
                                               bn, c.codigo);
  const std::string err = testing::internal::GetCapturedStderr();
  if (!c.valido) {
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(rc, -1);
    // Two calls were made under one capture, and each refusal writes one line.
    EXPECT_EQ(lineas(err), 2) << err;
    return;
  }
  ASSERT_TRUE(r) << err;
  EXPECT_EQ(Bytes(r.get(), r.get() + n), esperado);
  ASSERT_EQ(rc, 0) << err;
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + bn), esperado);
  // Ignored trailing bytes leave no trace, so a caller gets no warning about them.
  EXPECT_EQ(err, "");
  // The joined members must fit the caller's room as a whole.
  if (c.con_segundo) {
    // The members hold 3000 and 2000 bytes, so 4999 fits either one but not both.
    bn = static_cast<uint32_t>(esperado.size() - 1);
    EXPECT_EQ(pool.comprime.descomprimir_en(entrada.data(), static_cast<uint32_t>(entrada.size()), buf.data(), bn,
                                            c.codigo),
              -1);
  }
}

// The bytes 0x1f 0x8b open a gzip member, so those two alone count as a second member that fails,
// while XYZ and zero bytes are skipped. For zlib even a complete second stream is just ignored.
INSTANTIATE_TEST_SUITE_P(
    Casos, ColaDeStream,
    ::testing::Values(CasoCola{"zlib_y_basura", '1', "XYZ", 0, true, false},
                      CasoCola{"zlib_y_otro_stream", '1', "<member>", 0, true, false},
                      CasoCola{"gzip_dos_miembros", '2', "<member>", 0, true, true},
                      CasoCola{"gzip_y_basura", '2', "XYZ", 0, true, false},
                      CasoCola{"gzip_y_ceros", '2', std::string(3, '\0'), 0, true, false},
                      CasoCola{"gzip_segundo_miembro_truncado", '2', "<member>", 4, false, false},
                      CasoCola{"gzip_y_cabecera_sola", '2', "\x1f\x8b", 0, false, false}),
    [](const ::testing::TestParamInfo<CasoCola>& i) { return std::string(i.param.nombre); });

// ---- bounds of decompression ---------------------------------------------------
class LimiteDescompresion : public ::testing::TestWithParam<char> {};

// In the caller's buffer, a result longer than its capacity is refused
// quietly (the caller tells it from a corrupt input, which writes the error
// line); the exact capacity is enough.
TEST_P(LimiteDescompresion, LongerThanTheRoomFailsWithoutALineCorruptWithOne) {
  Compresion_Pool pool;
  const Bytes in = prueba::registros_mercado(20000);
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, GetParam()));
  ASSERT_TRUE(z);
  Bytes buf(in.size());
  // One byte less than the content needs.
  uint32_t cap = static_cast<uint32_t>(in.size() - 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.comprime.descomprimir_en(z.get(), n, buf.data(), cap, GetParam()), -1);
  EXPECT_EQ(cap, in.size() - 1) << "length untouched on failure";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  cap = static_cast<uint32_t>(in.size());
  ASSERT_EQ(pool.comprime.descomprimir_en(z.get(), n, buf.data(), cap, GetParam()), 0);
  EXPECT_EQ(buf, in);
  // A zlib stream ends in its 4-byte Adler-32, so the last byte belongs to it. A gzip member ends
  // in the CRC-32 and then a 4-byte length, so the last byte of the CRC is at n - 5. The
  // compressed data stays intact in both cases.
  z[GetParam() == '1' ? n - 1 : n - 5] ^= 0x55;  // the Adler-32 or the CRC-32
  cap = static_cast<uint32_t>(in.size());
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.comprime.descomprimir_en(z.get(), n, buf.data(), cap, GetParam()), -1);
  EXPECT_EQ(lineas(testing::internal::GetCapturedStderr()), 1);
}

// The allocating call grows its room up to what deflate can expand to: a
// stream a thousand times smaller than its content comes back whole.
TEST_P(LimiteDescompresion, AllocatingCallTakesHighRatios) {
  Compresion_Pool pool;
  // 4194304 equal bytes, which must compress to less than 8388. A first guess at the output size
  // based on the input length would be far too small.
  const Bytes in(4u << 20, 'A');
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, GetParam()));
  ASSERT_TRUE(z);
  EXPECT_LT(n, in.size() / 500);
  Arreglo r(pool.comprime.descomprimir(z.get(), n, GetParam()));
  ASSERT_TRUE(r);
  ASSERT_EQ(n, in.size());
  EXPECT_TRUE(std::all_of(r.get(), r.get() + n, [](unsigned char x) { return x == 'A'; }));
}

// Compressing and decompressing onto the input's own buffer gives what the
// separate-buffer calls give.
TEST_P(LimiteDescompresion, InPlaceGivesTheSameBytes) {
  Compresion_Pool pool;
  Compresion_i* c = pool.comprime.obtener(GetParam());
  const Bytes in = prueba::registros_mercado(9000);
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, GetParam()));
  ASSERT_TRUE(z);
  // The input now lies in the buffer that will be overwritten, so the codec must not write over
  // bytes it has yet to read.
  Bytes buf = in;
  unsigned char* p = buf.data();
  uint32_t cap = static_cast<uint32_t>(buf.size());
  ASSERT_EQ(c->comprimir(p, cap, buf.data(), static_cast<uint32_t>(in.size()), false), 0);
  ASSERT_EQ(cap, n);
  EXPECT_TRUE(std::equal(z.get(), z.get() + n, buf.begin()));
  // The compression left its shorter result length in cap, so the full room has to be restored
  // before expanding.
  cap = static_cast<uint32_t>(buf.size());
  ASSERT_EQ(c->descomprimir(p, cap, buf.data(), n, false), 0);
  EXPECT_EQ(cap, in.size());
  EXPECT_EQ(buf, in);
}

// The null codec has its own in-place test above and has no checksum or compression ratio to
// check.
INSTANTIATE_TEST_SUITE_P(Codigos, LimiteDescompresion, ::testing::Values('1', '2'));

TEST(CompresionGzip, ErrorLineStartsWithDateTime) {
  Compresion_Pool pool;
  const unsigned char basura[] = "not a gzip member at all";
  // The size counts the final zero byte as well. The text does not open with the gzip mark, so it
  // fails at the header.
  uint32_t n = sizeof basura;
  testing::internal::CaptureStderr();
  Arreglo r(pool.comprime.descomprimir(basura, n, '2'));
  const std::string err = testing::internal::GetCapturedStderr();
  // dd/mm/yyyy-hh:mm:ss
  ASSERT_GE(err.size(), 20u);
  EXPECT_EQ(err[2], '/');
  EXPECT_EQ(err[5], '/');
  EXPECT_EQ(err[10], '-');
  EXPECT_EQ(err[13], ':');
  EXPECT_EQ(err[16], ':');
  // The date and time take 19 characters, so the codec's name starts at index 19, right after the
  // seconds.
  EXPECT_EQ(err.substr(19, 33), ":Compresion_gzip::descomprimir ==");
}

TEST(CompresionZlib, AlteredChecksumFails) {
  Compresion_Pool pool;
  const Bytes in = prueba::registros_mercado(2000);
  uint32_t n = static_cast<uint32_t>(in.size());
  Arreglo z(pool.comprime.comprimir(in.data(), n, '1'));
  // One flipped bit in the checksum is enough; the data before it still decodes, yet the front
  // gives nothing back.
  z[n - 1] ^= 0x01;
  testing::internal::CaptureStderr();
  Arreglo r(pool.comprime.descomprimir(z.get(), n, '1'));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(n, 0u);
}

}  // namespace
