// The unit-length rule, the FIX length rule, the stream splitter and the
// message 0007 reply.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "agent/proto/divisor_unidades.h"
#include "agent/proto/entramado.h"
#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"
#include "libqor/util/utilidades.h"
#include "par_sockets.h"

using prueba::bytes;

namespace {

// Checks how units are measured, written and cut out of a byte stream, for the EBCDIC record
// framing and for FIX, and then the messages built on that framing. Tables of headers pin down
// mide_unidad and longitud_fix first. The random streams of flujo_mixto then go through
// DivisorUnidades in pieces of many sizes and through the unit counter of ENTRAMADO_REGISTRO. The
// last tests build messages, measure them with the same mide_unidad and read their fields back.
// The pointer made here is good only while the string it came from lives unchanged.
const unsigned char* u8(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Gives the four EBCDIC digits that open a unit: 25 becomes F0 F0 F2 F5. The return code is
// dropped, so pass only values from 0 to 9999.
std::string digitos(int v) {
  unsigned char d[4];
  escribe_digitos(d, v);
  return std::string(reinterpret_cast<char*>(d), 4);
}

// ------------------------------------------------------------- mide_unidad

struct CasoUnidad {
  const char* nombre;
  std::string datos;
  // The unit's length when positive, otherwise UNIDAD_INVALIDA or UNIDAD_INCOMPLETA; in those rows
  // clase and tipo_bloque are fillers that nothing compares.
  int rc;  // of mide_unidad
  ClaseUnidad clase;
  int tipo_bloque;
};

class MideUnidad : public ::testing::TestWithParam<CasoUnidad> {};

TEST_P(MideUnidad, Longitud) {
  const CasoUnidad& c = GetParam();
  Unidad u;
  int rc = mide_unidad(u8(c.datos), c.datos.size(), u);
  EXPECT_EQ(rc, c.rc);
  if (rc > 0) {
    EXPECT_EQ(u.longitud, static_cast<size_t>(rc));
    EXPECT_EQ(u.clase, c.clase);
    EXPECT_EQ(u.tipo_bloque, c.tipo_bloque);
    // siguiente_unidad gives the unit only once every byte is there.
    std::string completo = c.datos + std::string(static_cast<size_t>(rc), '\xC1');
    // The padding guarantees that rc bytes exist, so the length argument alone decides: rc gives
    // the unit, one less gives incomplete.
    EXPECT_EQ(siguiente_unidad(u8(completo), static_cast<size_t>(rc), u), rc);
    EXPECT_EQ(siguiente_unidad(u8(completo), static_cast<size_t>(rc) - 1, u), UNIDAD_INCOMPLETA);
  }
}

// The fifth byte picks the rule. With 1, 2 or 3 it is a block and the digits are its whole length
// (25 gives 25); otherwise it is a record and the digits leave one byte out (25 gives 26). No unit
// is shorter than its five-byte prefix, so a record needs at least 4 and a block at least 5. The
// heartbeat is the exception: its digits say 1, yet with 09 behind them it measures 5.
INSTANTIATE_TEST_SUITE_P(
    Casos, MideUnidad,
    ::testing::Values(
        CasoUnidad{"Latido", bytes({0xF0, 0xF0, 0xF0, 0xF1, 0x09}), 5, ClaseUnidad::latido, 0},
        CasoUnidad{"AsciiNoDaSuValor", "0001\x09", UNIDAD_INVALIDA, ClaseUnidad::registro, 0},
        CasoUnidad{"RegistroDiez", digitos(9) + "\xC1", 10, ClaseUnidad::registro, 0},
        CasoUnidad{"RegistroMinimo", digitos(4) + "\xC1", 5, ClaseUnidad::registro, 0},
        CasoUnidad{"RegistroMaximo", digitos(9999) + "\xC1", 10000, ClaseUnidad::registro, 0},
        CasoUnidad{"RegistroDemasiadoCorto", digitos(3) + "\xC1", UNIDAD_INVALIDA, ClaseUnidad::registro, 0},
        CasoUnidad{"CerosNoAvanzan", digitos(0) + "\xC1", UNIDAD_INVALIDA, ClaseUnidad::registro, 0},
        CasoUnidad{"BloqueTipo1", digitos(25) + "\x01", 25, ClaseUnidad::bloque, 1},
        CasoUnidad{"BloqueTipo2", digitos(9999) + "\x02", 9999, ClaseUnidad::bloque, 2},
        CasoUnidad{"BloqueTipo3", digitos(6) + "\x03", 6, ClaseUnidad::bloque, 3},
        CasoUnidad{"Byte4CuatroEsRegistro", digitos(25) + "\x04", 26, ClaseUnidad::registro, 0},
        CasoUnidad{"BloqueMenorQuePrefijo", digitos(4) + "\x01", UNIDAD_INVALIDA, ClaseUnidad::bloque, 0},
        CasoUnidad{"LatidoConOtroByte4", digitos(1) + "\x0A", UNIDAD_INVALIDA, ClaseUnidad::registro, 0},
        // Blanks after the digits end the number, as the field rule reads it.
        CasoUnidad{"BlancosTrasDigitos", bytes({0xF1, 0xF2, 0x40, 0x40, 0xC1}), 13, ClaseUnidad::registro, 0},
        CasoUnidad{"Incompleta", bytes({0xF0, 0xF0, 0xF0, 0xF1}), UNIDAD_INCOMPLETA, ClaseUnidad::registro, 0}),
    [](const ::testing::TestParamInfo<CasoUnidad>& i) { return std::string(i.param.nombre); });

TEST(Prefijos, EscrituraYLimites) {
  unsigned char p[5];
  EXPECT_EQ(escribe_prefijo_bloque(p, 9999, 2), 0);
  Unidad u;
  EXPECT_EQ(mide_unidad(p, 5, u), 9999);
  EXPECT_EQ(u.tipo_bloque, 2);
  // A block's digits hold its whole length, so 10000 doesn't fit in four of them, although a
  // record can be that long; 4 would be less than the prefix itself.
  EXPECT_EQ(escribe_prefijo_bloque(p, 10000, 1), -1);
  EXPECT_EQ(escribe_prefijo_bloque(p, 4, 1), -1);
  EXPECT_EQ(escribe_digitos(p, -1), -1);
  EXPECT_TRUE(es_latido(LATIDO));
}

TEST(Prefijos, PrimerMensaje) {
  unsigned char m[LONGITUD_PRIMER_MENSAJE];
  construye_primer_mensaje(m, "AB12");
  Unidad u;
  // The digits say 9 and a record adds one, which gives the 10 bytes converted below; the eleventh
  // char of ascii stays zero as terminator.
  EXPECT_EQ(mide_unidad(m, sizeof m, u), 10);
  char ascii[11] = {};
  ebcdic_a_ascii(m, ascii, 10);
  EXPECT_STREQ(ascii, "00090AB12.");
}

// ------------------------------------------------------------ longitud_fix

struct CasoFix {
  const char* nombre;
  std::string cabecera;  // at least 20 bytes
  int total;
  bool es_bloque;
};

class LongitudFix : public ::testing::TestWithParam<CasoFix> {};

TEST_P(LongitudFix, Total) {
  const CasoFix& c = GetParam();
  std::string h = c.cabecera;
  // Short headers are filled up with 'x', which is neither a digit nor SOH, so the padding can't
  // complete a field by accident.
  h.resize(CABECERA_FIX, 'x');
  // Starts as the opposite of the expected answer, so the test fails if longitud_fix leaves the
  // flag unwritten, also in the invalid rows.
  bool es_bloque = !c.es_bloque;
  EXPECT_EQ(longitud_fix(u8(h), &es_bloque), c.total);
  EXPECT_EQ(es_bloque, c.es_bloque);
}

// A FIX total is the value of tag 9, plus its number of characters, plus 20: 10 for the first
// field, 3 for "9=" and its SOH, 7 for the checksum field. So 9=5 gives 5 + 1 + 20 = 26. Only the
// first four digits make the value, but all of them add length: 1234567 gives 1234 + 7 + 20. The
// literals are split after \x01 because a hex escape would swallow the digits that follow, and the
// row with a zero byte states its size, 15, to keep what comes after it.
INSTANTIATE_TEST_SUITE_P(
    Casos, LongitudFix,
    ::testing::Values(
        CasoFix{"BloqueAscii", "0025\x01", 25, true},
        CasoFix{"BloqueEbcdic", digitos(25) + "\x01", 25, true},
        CasoFix{"Fix44Cinco", "8=FIX.4.4\x01" "9=5\x01" "35=0\x01", 26, false},
        CasoFix{"DosDigitos", "8=FIX.4.4\x01" "9=12\x01", 34, false},
        CasoFix{"SieteDigitosSohEnElUltimoByte", "8=FIX.4.4\x01" "9=1234567\x01", 1234 + 7 + 20, false},
        CasoFix{"SinSoh", "8=FIX.4.4\x01" "9=12345678", UNIDAD_INVALIDA, false},
        CasoFix{"CeroAntesDelSoh", std::string("8=FIX.4.4\x01" "9=5\0\x01", 15), UNIDAD_INVALIDA, false},
        CasoFix{"SinIgual", "8=FIX.4.4\x01" "95\x01", UNIDAD_INVALIDA, false},
        CasoFix{"ValorVacio", "8=FIX.4.4\x01" "9=\x01", UNIDAD_INVALIDA, false},
        // Values that are not plain digits take the numeric field rule: the
        // digits before the first other byte count; a value that does not
        // start with one counts as 0 (its length still adds).
        CasoFix{"LetraTrasDigito", "8=FIX.4.4\x01" "9=1a\x01", 1 + 2 + 20, false},
        CasoFix{"SignoDelante", "8=FIX.4.4\x01" "9=+7\x01", 0 + 2 + 20, false},
        CasoFix{"EspacioDelante", "8=FIX.4.4\x01" "9= 12\x01", 0 + 3 + 20, false}),
    [](const ::testing::TestParamInfo<CasoFix>& i) { return std::string(i.param.nombre); });

// Both ends are inclusive, 20 and 9993, and each is tried with its neighbour outside.
TEST(LongitudFixRango, LimitesValidos) {
  EXPECT_FALSE(fix_valida(19));
  EXPECT_TRUE(fix_valida(20));
  EXPECT_TRUE(fix_valida(9993));
  EXPECT_FALSE(fix_valida(9994));
}

// -------------------------------------------------------- DivisorUnidades

// A stream of mixed units and the units it holds, in order.
struct Flujo {
  std::string bytes;
  std::vector<std::string> unidades;
};

// The standard fixes the output of mt19937, so a seed gives the same stream everywhere and a
// failure can be repeated. The bytes are exactly the units joined in order.
Flujo flujo_mixto(unsigned semilla) {
  std::mt19937 rng(semilla);
  Flujo f;
  for (int i = 0; i < 300; ++i) {
    std::string u;
    switch (rng() % 4) {
      case 0:
        u = std::string(reinterpret_cast<const char*>(LATIDO), LONGITUD_LATIDO);
        break;
      case 1: {  // a block
        // From 6 to 3005, so at least one byte follows the five of the prefix.
        int t = 6 + static_cast<int>(rng() % 3000);
        u = digitos(t) + static_cast<char>(1 + rng() % 3) + std::string(static_cast<size_t>(t - 5), 'b');
        break;
      }
      default: {  // a record, sometimes of the largest size
        int total = (rng() % 50 == 0) ? 10000 : 5 + static_cast<int>(rng() % 400);
        // The digits say total - 1, by the record rule. At least one C1 follows them, and as fifth
        // byte it can't be taken for a block type or a heartbeat.
        u = digitos(total - 1) + std::string(static_cast<size_t>(total - 4), '\xC1');
        break;
      }
    }
    f.bytes += u;
    f.unidades.push_back(u);
  }
  return f;
}

class DivisorTrozos : public ::testing::TestWithParam<size_t> {};

// The cut size also seeds the stream, so each case runs on different units.
TEST_P(DivisorTrozos, MismasUnidadesCualquieraSeaElCorte) {
  const size_t trozo = GetParam();
  Flujo f = flujo_mixto(static_cast<unsigned>(trozo));
  DivisorUnidades d;
  std::vector<std::string> vistas;
  std::mt19937 rng(7);
  size_t pos = 0;
  while (pos < f.bytes.size()) {
    size_t n = trozo ? trozo : 1 + rng() % 70000;  // 0: random sizes
    // Never more than libre(), since the bytes are written straight into the divider's buffer. If
    // that were 0, pos would stand still, so the units must be drained before the next write.
    n = std::min({n, f.bytes.size() - pos, d.libre()});
    std::memcpy(d.espacio(), f.bytes.data() + pos, n);
    d.agrega(n);
    pos += n;
    const unsigned char* p;
    Unidad u;
    int r;
    while ((r = d.siguiente(p, u)) == 1) vistas.emplace_back(reinterpret_cast<const char*>(p), u.longitud);
    // 0 asks for more bytes. A piece that ends inside a unit must give that and not -1, which
    // means a broken stream.
    ASSERT_EQ(r, 0);
  }
  EXPECT_EQ(d.pendientes(), 0u);
  EXPECT_EQ(vistas, f.unidades);
}

// Sizes 1 to 7 cut inside the five-byte prefix, the large ones bring many units at once, and 0
// stands for random sizes.
INSTANTIATE_TEST_SUITE_P(Trozos, DivisorTrozos, ::testing::Values(1, 2, 3, 5, 7, 4096, 65536, 0));

TEST(Divisor, FlujoRotoNoConsumeNada) {
  DivisorUnidades d;
  // A whole record of 10 bytes, then five that can't start a unit because their digits are ASCII.
  std::string s = digitos(9) + "\xC1" + std::string(5, '\xC1') + "0003x";
  ASSERT_TRUE(d.agrega(s.data(), s.size()));
  const unsigned char* p;
  Unidad u;
  EXPECT_EQ(d.siguiente(p, u), 1);
  EXPECT_EQ(d.siguiente(p, u), -1);
  // The error repeats and the five bytes stay pending; the divider doesn't skip ahead to look for
  // a good unit.
  EXPECT_EQ(d.siguiente(p, u), -1);
  EXPECT_EQ(d.pendientes(), 5u);
}

TEST(Divisor, ModoFix) {
  DivisorUnidades d(DivisorUnidades::Modo::fix);
  std::string m1 = std::string("8=FIX.4.4\x01" "9=5\x01" "35=0\x01" "10=123\x01");
  std::string m2 = "0025\x01" + std::string(20, 'z');
  // 26 bytes, 25 bytes, and a message cut at 13, short of the 20 header bytes needed to work out
  // its length.
  std::string s = m1 + m2 + m1.substr(0, 13);
  ASSERT_TRUE(d.agrega(s.data(), s.size()));
  const unsigned char* p;
  Unidad u;
  ASSERT_EQ(d.siguiente(p, u), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), u.longitud), m1);
  ASSERT_EQ(d.siguiente(p, u), 1);
  EXPECT_EQ(u.clase, ClaseUnidad::bloque);
  EXPECT_EQ(u.longitud, 25u);
  EXPECT_EQ(d.siguiente(p, u), 0);
}

// ------------------------------------------------- framing of each kind

// Each kind counts the whole units of a data block by its own framing; the
// bytes of a cut unit at the end count as one more.
TEST(Entramado, CuentaUnidadesDeSuClase) {
  const Flujo f = flujo_mixto(11);
  const int n = static_cast<int>(f.unidades.size());
  EXPECT_EQ(ENTRAMADO_REGISTRO.cuenta_unidades(u8(f.bytes), f.bytes.size()), n);
  // Three bytes don't even hold the length digits, yet they count as a unit.
  const std::string cortado = f.bytes + f.unidades.back().substr(0, 3);
  EXPECT_EQ(ENTRAMADO_REGISTRO.cuenta_unidades(u8(cortado), cortado.size()), n + 1);
  EXPECT_EQ(ENTRAMADO_REGISTRO.cuenta_unidades(u8(f.bytes), 0), 0);

  const std::string m1 = std::string("8=FIX.4.4\x01" "9=5\x01" "35=0\x01" "10=123\x01");
  const std::string m2 = "0025\x01" + std::string(20, 'z');
  const std::string fix = m1 + m2 + m1;
  EXPECT_EQ(ENTRAMADO_FIX.cuenta_unidades(u8(fix), fix.size()), 3);
  // Four bytes less cut the last message to 22 of its 26, so two whole units and a partial one
  // still make 3.
  EXPECT_EQ(ENTRAMADO_FIX.cuenta_unidades(u8(fix), fix.size() - 4), 3);
  // The same bytes measured by the other kind's rule are not three units.
  EXPECT_NE(ENTRAMADO_REGISTRO.cuenta_unidades(u8(fix), fix.size()), 3);
}

// --------------------------------------------------------------- mensaje 0007

TEST(Respuesta7, IdaYVuelta) {
  unsigned char r[LONGITUD_RESPUESTA_7];
  construye_respuesta_7(r, "AB12", "251215093000", "0000004711", 'S');
  EXPECT_TRUE(es_mensaje_7(r, sizeof r));
  EXPECT_FALSE(es_mensaje_7(r, 31));
  Unidad u;
  EXPECT_EQ(mide_unidad(r, sizeof r, u), 43);  // a record like any other
  Respuesta7 leida;
  lee_respuesta_7(r, leida);
  EXPECT_STREQ(leida.fecha, "251215");
  EXPECT_STREQ(leida.sesion, "0000004711");
  EXPECT_EQ(leida.cifrado, 'S');
}

TEST(Respuesta7, ClaveDeSesionEsMd5DosVeces) {
  // MD5 of "PQDNBWHRJ251215" and a zero byte, computed independently.
  const unsigned char esperado[16] = {0x29, 0x1b, 0xad, 0xce, 0xc7, 0x80, 0x33, 0x25,
                                      0x9a, 0x52, 0xcd, 0x40, 0x8d, 0x6c, 0x32, 0xae};
  unsigned char clave[LONGITUD_CLAVE_SESION];
  deriva_clave_sesion(TEXTO_CLAVE_DEFECTO, "251215", clave);
  EXPECT_EQ(std::memcmp(clave, esperado, 16), 0);
  EXPECT_EQ(std::memcmp(clave + 16, esperado, 16), 0);
  unsigned char otra[LONGITUD_CLAVE_SESION];
  // Same date, other text: the key has to depend on both.
  deriva_clave_sesion("OTROTEXTO", "251215", otra);
  EXPECT_NE(std::memcmp(clave, otra, 32), 0);
}

}  // namespace

namespace {

TEST(Presentacion, IdaYVueltaYUnidad) {
  unsigned char buf[600];
  int n = construye_presentacion(buf, sizeof buf, "AB12", "251215093000", "Tramex 1.0.0.0 (x)", "0000004711");
  ASSERT_GT(n, 0);
  char ascii[600] = {};
  ebcdic_a_ascii(buf, ascii, n);
  // The prefix says 65 for a record of 66 bytes; the version has no fixed width, so the prefix has
  // to follow its length.
  EXPECT_STREQ(ascii, "0065AB1200251215093000000000007SST;Tramex 1.0.0.0 (x);0000004711;.");
  Unidad u;
  EXPECT_EQ(mide_unidad(buf, static_cast<size_t>(n), u), n);
  // The reply passes this check too, so it doesn't tell the two forms apart.
  EXPECT_TRUE(es_mensaje_7(buf, static_cast<size_t>(n)));
  Presentacion p;
  ASSERT_TRUE(lee_presentacion(buf, static_cast<size_t>(n), p));
  EXPECT_STREQ(p.mercado, "AB12");
  EXPECT_STREQ(p.fecha_hora, "251215093000");
  EXPECT_EQ(p.version, "Tramex 1.0.0.0 (x)");
  EXPECT_STREQ(p.agente_id, "0000004711");
  // 40 of the 66 bytes end inside the version text, so the read is refused.
  EXPECT_FALSE(lee_presentacion(buf, 40, p));
  EXPECT_EQ(construye_presentacion(buf, 20, "AB12", "251215093000", "v", "0000000000"), -1);
}

}  // namespace
