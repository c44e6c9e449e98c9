// The journal's decisions: which standard error is the journal's stream,
// when events are sent, which log lines are errors, and the "<7>" prefix
// across writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/observa/diario.h"

namespace {

// Feeds the journal's decisions with plain values, so no running journal is needed. A temporary
// file stands for standard error: its device and inode, read with fstat, make the text that must
// match the descriptor. The values that decide on events are passed as arguments rather than set
// in the environment. Log lines and prefixes are checked on literal text, and only in the prefix
// test does a result depend on the calls before it.
class FlujoDelDiario : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/tramex-diario-XXXXXX";
    fd_ = mkstemp(plantilla);
    ASSERT_GE(fd_, 0);
    ruta_ = plantilla;
    struct stat st;
    ASSERT_EQ(fstat(fd_, &st), 0);
    // Device and inode in decimal with a colon between, the form systemd uses in JOURNAL_STREAM.
    propio_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // The device stays right and only the inode is off by one, so a comparison of the device alone
    // would be caught.
    otro_inodo_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp fails, so fd_ may still be -1 here.
    if (fd_ >= 0) close(fd_);
    std::remove(ruta_.c_str());
  }
  int fd_ = -1;
  std::string ruta_, propio_, otro_inodo_;
};

TEST_F(FlujoDelDiario, OnlyTheDeviceAndInodeOfTheDescriptorMatch) {
  EXPECT_TRUE(Diario::es_flujo_del_diario(propio_.c_str(), fd_));
  EXPECT_FALSE(Diario::es_flujo_del_diario(otro_inodo_.c_str(), fd_));
  for (const char* malo : {"", "12", "a:b", ":", "1:2:3"}) EXPECT_FALSE(Diario::es_flujo_del_diario(malo, fd_)) << malo;
  // Both numbers are right and only the tail is wrong: the whole text has to match, not just its
  // beginning.
  EXPECT_FALSE(Diario::es_flujo_del_diario((propio_ + "x").c_str(), fd_));
  EXPECT_FALSE(Diario::es_flujo_del_diario(nullptr, fd_));
  // A closed descriptor is nobody's stream.
  EXPECT_FALSE(Diario::es_flujo_del_diario(propio_.c_str(), 1000));
}

struct CasoEventos {
  const char* nombre;
  // A null pointer in this and the next two fields stands for a variable that is not set.
  const char* zev_diario;
  const char* invocacion;
  const char* notificacion;
  bool consola;
  bool esperado;
};

class EventosDelDiario : public ::testing::TestWithParam<CasoEventos> {};

TEST_P(EventosDelDiario, OnlyAServiceRunUnderSystemdSendsEvents) {
  const CasoEventos& c = GetParam();
  EXPECT_EQ(Diario::eventos_posibles(c.zev_diario, c.invocacion, c.notificacion, c.consola), c.esperado);
}

// The first row is the accepted baseline, and each later row changes one input of it, so a failing
// row points at the input responsible. "NO" and "off" show that switching off works in either case
// of letters.
INSTANTIATE_TEST_SUITE_P(
    Casos, EventosDelDiario,
    ::testing::Values(CasoEventos{"unidad", nullptr, "5f1c", "/run/systemd/notify", false, true},
                      CasoEventos{"forzado_si", "1", "5f1c", "/run/systemd/notify", false, true},
                      CasoEventos{"apagado_0", "0", "5f1c", "/run/systemd/notify", false, false},
                      CasoEventos{"apagado_no", "NO", "5f1c", "/run/systemd/notify", false, false},
                      CasoEventos{"apagado_off", "off", "5f1c", "/run/systemd/notify", false, false},
                      CasoEventos{"consola", nullptr, "5f1c", "/run/systemd/notify", true, false},
                      CasoEventos{"sin_invocacion", nullptr, nullptr, "/run/systemd/notify", false, false},
                      CasoEventos{"invocacion_vacia", nullptr, "", "/run/systemd/notify", false, false},
                      // The embedded manager: no notification socket.
                      CasoEventos{"gestor_embebido", nullptr, "5f1c", nullptr, false, false}),
    [](const ::testing::TestParamInfo<CasoEventos>& i) { return std::string(i.param.nombre); });

TEST(ErroresDelLog, ErrorLinesAreTheOnesThatSaySo) {
  // The last two lines do not contain the word "error" at all, so a search for that word alone is
  // not enough.
  for (const char* si : {"WriterHost::svc()=>ERROR Desconexion Puerto Remoto 5000\n",
                         "LocalWriter::Svc() badalloc Error new 50k x\n", "PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO",
                         "WriterHost::svc()=>saliendo perdida conexion al Host \n"})
    EXPECT_TRUE(Diario::es_error(si, std::string(si).size())) << si;
  for (const char* no : {"Iniciando...\n", "BUILD-DATE [x-y]\n", "largo 120", "CLient_Acceptor::nueva conexion()=> incrementa CA 1 \n"})
    EXPECT_FALSE(Diario::es_error(no, std::string(no).size())) << no;
  // Only the given length is looked at.
  const char* cortado = "Iniciando ERROR";
  // The first 9 characters are just "Iniciando"; "ERROR" starts at offset 10, outside the length
  // given.
  EXPECT_FALSE(Diario::es_error(cortado, 9));
}

TEST(PrefijoLineas, EveryLineStartsWithTheDebugPriorityAcrossPieces) {
  // One object serves all the pieces because it has to remember whether the last one ended in the
  // middle of a line.
  Diario::PrefijoLineas p;
  const auto pieza = [&p](const std::string& s) { return p.aplica(s.data(), s.size()); };
  std::string r = pieza("MODO=2\n");
  r += pieza("Nuevo direc");  // a line written in two pieces
  // "torio" continues the open line and gets no prefix, while the empty line after it gets its
  // own.
  r += pieza("torio=>/srv\n\n(1)x\n");
  EXPECT_EQ(r, "<7>MODO=2\n<7>Nuevo directorio=>/srv\n<7>\n<7>(1)x\n");
  // An empty piece yields nothing and leaves the state alone: "a" still opens a line with its
  // prefix, and "b" then continues it without one.
  EXPECT_EQ(p.aplica("", 0), "");
  EXPECT_EQ(p.aplica("a", 1), "<7>a");
  EXPECT_EQ(p.aplica("b\n", 2), "b\n");
}

}  // namespace
