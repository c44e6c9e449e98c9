// What an operator sees of the running agent: its name alone in the process
// list, and its standard-error diagnostics marked as debug lines when
// standard error is the journal's stream.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>

#include "comun/hijo.h"
#include "service/instancia.h"

namespace {

using namespace std::chrono_literals;
using prueba::Instancia;

constexpr const char* kCfg = prueba::CFG_EN_BUCLE;
constexpr const char* kEnBucle = "RControl::handle_events...[stop=0]";

TEST(ProcesoVisible, ShowsTheProgramNameAloneInTheProcessList) {
  Instancia inst(kCfg);
  auto p = inst.lanza({"srvcZEVKOR_00", "-d"});
  ASSERT_TRUE(inst.espera_log(kEnBucle, 20s)) << p->errores();
  const std::string pid = std::to_string(p->pid());
  // The whole argument area: the name, then nothing but NULs.
  const std::string cmdline = prueba::lee_archivo("/proc/" + pid + "/cmdline");
  ASSERT_GE(cmdline.size(), inst.programa().size());
  EXPECT_EQ(cmdline.substr(0, 7), std::string("Tramex\0", 7));
  EXPECT_EQ(cmdline.find_first_not_of('\0', 7), std::string::npos) << cmdline;
  EXPECT_EQ(prueba::lee_archivo("/proc/" + pid + "/comm"), "Tramex\n");
  // The program went on with its own copies: the service name and -d.
  EXPECT_NE(p->errores().find("parametro 1 => (srvcZEVKOR_00)"), std::string::npos) << p->errores();
  p->senal(SIGINT);
  EXPECT_EQ(p->espera(20s), 0);
}

struct CasoFlujo {
  const char* nombre;
  bool mismo_archivo;     // JOURNAL_STREAM names standard error's file
  const char* zev_diario;  // "" leaves it unset
  bool prefijo;
};

class ErrorEstandarDiario : public ::testing::TestWithParam<CasoFlujo> {};

TEST_P(ErrorEstandarDiario, MarksEveryLineAsDebugOnlyOnTheJournalsStream) {
  const CasoFlujo& c = GetParam();
  Instancia inst(kCfg);
  const std::string err = inst.raiz() + "/stderr.txt";
  prueba::escribe_archivo(err, "");
  struct stat st;
  ASSERT_EQ(stat(err.c_str(), &st), 0);
  prueba::OpcionesHijo op;
  op.entorno = inst.entorno();
  op.entorno["JOURNAL_STREAM"] =
      std::to_string(st.st_dev) + ":" + std::to_string(c.mismo_archivo ? st.st_ino : st.st_ino + 1);
  op.entorno["ZEV_DIARIO"] = c.zev_diario;
  op.error = err;  // opened without a new inode: JOURNAL_STREAM still names it
  prueba::Hijo agente(inst.programa(), {inst.programa(), "SVC", "-d"}, op);
  ASSERT_TRUE(inst.espera_log(kEnBucle, 20s)) << prueba::lee_archivo(err);
  agente.senal(SIGINT);
  ASSERT_TRUE(agente.espera(20000));

  const std::string texto = prueba::lee_archivo(err);
  std::istringstream in(texto);
  std::string linea, sin_prefijo;
  int lineas = 0, con_prefijo = 0;
  while (std::getline(in, linea)) {
    ++lineas;
    if (linea.compare(0, 3, "<7>") == 0) {
      ++con_prefijo;
      linea.erase(0, 3);
    }
    sin_prefijo += linea + "\n";
  }
  EXPECT_GT(lineas, 20);
  EXPECT_EQ(con_prefijo, c.prefijo ? lineas : 0) << texto;
  // The text itself is the same either way, first line to last.
  EXPECT_TRUE(prueba::en_orden(sin_prefijo, {"Argv[0]=" + inst.programa() + "\n", "MODO=", "::svc\n", "cierralog 0\n",
                                             "cierralog 17\n"}))
      << sin_prefijo;
  EXPECT_EQ(inst.log().find("<7>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Casos, ErrorEstandarDiario,
                         ::testing::Values(CasoFlujo{"flujo_del_diario", true, "", true},
                                           CasoFlujo{"otro_archivo", false, "", false},
                                           CasoFlujo{"apagado", true, "0", false}),
                         [](const ::testing::TestParamInfo<CasoFlujo>& i) { return std::string(i.param.nombre); });

}  // namespace
