// The service-control layer driven for real: a temporary registry folder,
// the detached service host and a test service program built on the
// dispatcher.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libqor/service/control_servicio.h"
#include "platform/service/embebido/registro_servicios.h"
#include "platform/service/programa_servicio.h"
#include "platform/service/service_control.h"
#include "scm/ayuda_scm.h"

using namespace ZEV;
using scm_prueba::cuenta_prefijo;
using scm_prueba::espera_hasta;
using scm_prueba::lineas;

namespace {

// Path of the test service program, supplied by the build as a macro.
const std::string kPrograma = SERVICIO_PRUEBA_BIN;

// Each test gets its own registry folder, service control and marker file. sc performs the
// operations, reg reads the same records straight from disk to check what the host wrote, and the
// marker file tells what the service process itself saw.
class ServicioReal : public ::testing::Test {
 protected:
  // Hosts are detached and would outlive the test, so they are ended here, while the member
  // objects and the folder still exist.
  void TearDown() override {
    // Leave no host or service behind.
    std::vector<InfoServicio> todos;
    sc->listar("%", todos);
    for (const InfoServicio& s : todos) {
      RegistroServicio r;
      if (reg.leer(s.nombre, r) != 0 || !r.host_activo()) continue;
      // An orderly stop comes first; signals are used only if it fails and the host is still
      // active.
      if (sc->detener(s.nombre, 3000) != 0 && r.host_activo()) {
        // A pid of 0 must not reach kill: it would signal the test's own process group.
        if (r.pid > 0) ::kill(r.pid, SIGKILL);
        ::kill(r.host_pid, SIGKILL);
      }
    }
  }

  // Registers the test program as an on-demand service. The program and marker paths are quoted so
  // that blanks in them do not split the line; extra arguments go last, as in: "program" --marca
  // "file" --falla 50.
  int crea(const std::string& nombre, const std::string& argumentos = "") {
    std::string linea = "\"" + kPrograma + "\" --marca \"" + marca + "\"";
    if (!argumentos.empty()) linea += " " + argumentos;
    return sc->crear(nombre, "", linea, INICIO_DEMANDA, ERRORES_IGNORAR, {}, "");
  }

  // A failed query is recorded but does not end the test, and the default-built state is returned.
  EstadoActual estado(const std::string& nombre) {
    EstadoActual e;
    EXPECT_EQ(sc->consultar(nombre, e), 0) << sc->texto_error();
    return e;
  }

  // Reads the record on disk, not the service control. A record that is gone also counts as no
  // live host, so the waits work for deleted services too.
  bool host_vivo(const std::string& nombre) {
    RegistroServicio r;
    return reg.leer(nombre, r) == 0 && r.host_activo();
  }

  // Counts process starts: the service appends one "inicio" line each time it runs, restarts
  // included.
  int inicios() { return cuenta_prefijo(lineas(marca), "inicio "); }

  // dir must stay first: the members below take its path in their initialisers, and, being
  // destroyed in reverse order, it removes the folder after they are gone.
  scm_prueba::CarpetaTemporal dir;
  std::unique_ptr<ServiceControl> sc = crea_service_control(dir.ruta());
  RegistroServicios reg{dir.ruta()};
  std::string marca = dir.ruta() + "/marca.txt";
};

TEST_F(ServicioReal, CreaConsultaYBorra) {
  ASSERT_EQ(crea("ZEVKOR1"), 0) << sc->texto_error();
  // Lower case on purpose: lookups ignore case, while the stored name read below keeps its
  // spelling.
  EstadoActual e = estado("zevkor1");
  EXPECT_EQ(e.estado, SERVICIO_DETENIDO);
  EXPECT_EQ(e.pid, 0);
  InfoServicio info;
  ASSERT_EQ(sc->leer("ZEVKOR1", info), 0);
  EXPECT_EQ(info.nombre, "ZEVKOR1");
  EXPECT_EQ(info.nombre_visible, "ZEVKOR1");  // defaults to the name
  EXPECT_EQ(info.tipo_inicio, INICIO_DEMANDA);

  ASSERT_EQ(sc->borrar("ZEVKOR1"), 0);
  EXPECT_EQ(sc->consultar("ZEVKOR1", e), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_NO_EXISTE);
  EXPECT_FALSE(sc->texto_error().empty());
  // A stopped service is removed at once, so a second deletion fails; one that is running behaves
  // differently and is only marked.
  EXPECT_EQ(sc->borrar("ZEVKOR1"), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_NO_EXISTE);
}

TEST_F(ServicioReal, CrearDuplicadoFallaSinTocarElOriginal) {
  ASSERT_EQ(sc->crear("Dup", "Original", "/bin/true", 3, 0, {}, ""), 0);
  EXPECT_EQ(sc->crear("Dup", "Otro", "/bin/false", 2, 0, {}, ""), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_YA_EXISTE);
  // Differs only in case, yet it maps to the same record file and must collide too.
  EXPECT_EQ(sc->crear("DUP", "Otro", "/bin/false", 2, 0, {}, ""), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_YA_EXISTE);
  InfoServicio info;
  // The rejected calls carried another display name and program; reading the record back proves
  // that neither was written.
  ASSERT_EQ(sc->leer("Dup", info), 0);
  EXPECT_EQ(info.nombre_visible, "Original");
  EXPECT_EQ(info.linea_comando, "/bin/true");
}

TEST_F(ServicioReal, NombresQueSaldrianDeLaCarpetaSeRechazan) {
  for (const char* n : {"../fuera", "a/b", "/tmp/abs", "..", "x/../../y"}) {
    EXPECT_EQ(sc->crear(n, "", "/bin/true", 3, 0, {}, ""), -1) << n;
    EXPECT_EQ(sc->ultimo_error(), EINVAL) << n;
  }
  // "../fuera" would have landed here, one level above the registry folder.
  std::filesystem::path padre = std::filesystem::path(dir.ruta()).parent_path();
  EXPECT_FALSE(std::filesystem::exists(padre / "fuera.svc"));
  std::vector<InfoServicio> todos;
  // An empty registry is a success with no entries, not an error.
  ASSERT_EQ(sc->listar("%", todos), 0);
  EXPECT_TRUE(todos.empty());
}

TEST_F(ServicioReal, TiposDeInicioFueraDeDosACuatroSonInvalidos) {
  ASSERT_EQ(sc->crear("T", "", "/bin/true", 3, 0, {}, ""), 0);
  for (int t : {-1, 0, 1, 5, 99}) {
    // Uses a name not yet registered, so the refusal can only come from the start type and not
    // from a duplicate.
    EXPECT_EQ(sc->crear("T2", "", "/bin/true", t, 0, {}, ""), -1) << t;
    EXPECT_EQ(sc->ultimo_error(), EINVAL);
    EXPECT_EQ(sc->cambiar_inicio("T", t), -1) << t;
    EXPECT_EQ(sc->ultimo_error(), EINVAL);
  }
  for (int t : {2, 3, 4}) {
    EXPECT_EQ(sc->cambiar_inicio("T", t), 0) << t;
    InfoServicio info;
    ASSERT_EQ(sc->leer("T", info), 0);
    EXPECT_EQ(info.tipo_inicio, t);
  }
  // Relies on the loop ending with 4, which leaves the service disabled.
  EXPECT_EQ(sc->iniciar("T", 1000), -1);  // 4: disabled
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_DESHABILITADO);
}

TEST_F(ServicioReal, TextosSeGuardanTalCual) {
  // If any layer handed this text to a shell, the touch would create the file "pwned", whose
  // absence is checked below.
  const std::string visible = "Alias $(touch " + dir.ruta() + "/pwned); `id` | \"x\" & y";
  ASSERT_EQ(sc->crear("Txt", visible, "/bin/true", 3, 0, {}, ""), 0);
  ASSERT_EQ(sc->cambiar_descripcion("Txt", visible + " desc"), 0);
  InfoServicio info;
  ASSERT_EQ(sc->leer("Txt", info), 0);
  EXPECT_EQ(info.nombre_visible, visible);
  EXPECT_EQ(info.descripcion, visible + " desc");
  EXPECT_FALSE(std::filesystem::exists(dir.ruta() + "/pwned"));
  // A line break would forge record fields: refused.
  EXPECT_EQ(sc->cambiar_nombre_visible("Txt", "a\nestado=4"), -1);
  EXPECT_EQ(sc->ultimo_error(), EINVAL);
}

TEST_F(ServicioReal, IniciaEjecutaYSeDetieneConCodigoCero) {
  ASSERT_EQ(crea("Svc"), 0);
  // iniciar returns once the service has reported running, so the state can be checked without
  // polling.
  ASSERT_EQ(sc->iniciar("Svc", 10000), 0) << sc->texto_error();
  EstadoActual e = estado("Svc");
  EXPECT_EQ(e.estado, SERVICIO_EJECUTANDO);
  ASSERT_GT(e.pid, 0);
  // Signal 0 delivers nothing; it only asks whether the process exists.
  EXPECT_EQ(::kill(e.pid, 0), 0);
  // Comparing the whole list proves there was exactly one start and that the pid in the record is
  // that of the service itself, not of its host.
  EXPECT_EQ(lineas(marca), std::vector<std::string>{"inicio " + std::to_string(e.pid)});

  EXPECT_EQ(sc->iniciar("Svc", 1000), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_EN_EJECUCION);

  ASSERT_EQ(sc->detener("Svc", 10000), 0) << sc->texto_error();
  e = estado("Svc");
  EXPECT_EQ(e.estado, SERVICIO_DETENIDO);
  EXPECT_EQ(e.pid, 0);
  EXPECT_EQ(e.codigo_salida, 0);
  // A stop reaches the handler as control 1, and once only.
  EXPECT_EQ(cuenta_prefijo(lineas(marca), "control 1"), 1);
  // No polling here: when detener returns, the host has ended as well.
  EXPECT_FALSE(host_vivo("Svc"));

  EXPECT_EQ(sc->detener("Svc", 1000), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_NO_ACTIVO);
  // and it starts again
  ASSERT_EQ(sc->iniciar("Svc", 10000), 0) << sc->texto_error();
  EXPECT_EQ(sc->detener("Svc", 10000), 0);
}

TEST_F(ServicioReal, UnLlamadorQueIgnoraSigchldNoDejaAlHostSinVerElFin) {
  ASSERT_EQ(crea("Svc"), 0);
  struct sigaction ignora {}, anterior {};
  // An ignored SIGCHLD is inherited across exec and makes the kernel reap children by itself, so a
  // host that kept it could not collect its service's exit status.
  ignora.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignora, &anterior);
  // Results are kept and checked only after the old disposition is back, so a failed check cannot
  // leave SIGCHLD ignored for later tests.
  int inicio = sc->iniciar("Svc", 10000);
  int parada = sc->detener("Svc", 5000);
  ::sigaction(SIGCHLD, &anterior, nullptr);
  EXPECT_EQ(inicio, 0);
  EXPECT_EQ(parada, 0) << sc->texto_error();
  EXPECT_EQ(estado("Svc").pid, 0);
}

TEST_F(ServicioReal, InterrogarYApagadoLleganAlManejador) {
  ASSERT_EQ(crea("Svc"), 0);
  ASSERT_EQ(sc->iniciar("Svc", 10000), 0) << sc->texto_error();
  ASSERT_EQ(sc->interrogar("Svc"), 0);
  // Polled because interrogar does not wait for the handler to write its line.
  EXPECT_TRUE(espera_hasta([&] { return cuenta_prefijo(lineas(marca), "control 4") == 1; }, 5000));
  // A system shut-down reaches the host as SIGTERM and the service as control 5.
  RegistroServicio r;
  ASSERT_EQ(reg.leer("Svc", r), 0);
  ASSERT_EQ(::kill(r.host_pid, SIGTERM), 0);
  EXPECT_TRUE(espera_hasta([&] { return !host_vivo("Svc"); }, 5000));
  EXPECT_EQ(cuenta_prefijo(lineas(marca), "control 5"), 1);
  // The shut-down must not also arrive as an ordinary stop.
  EXPECT_EQ(cuenta_prefijo(lineas(marca), "control 1"), 0);
  EXPECT_EQ(estado("Svc").codigo_salida, 0);
}

TEST_F(ServicioReal, BorrarEnEjecucionMarcaYEliminaAlDetenerse) {
  ASSERT_EQ(crea("Svc"), 0);
  ASSERT_EQ(sc->iniciar("Svc", 10000), 0) << sc->texto_error();
  // With the service running, the deletion only marks the record; the process goes on and the name
  // stays taken.
  ASSERT_EQ(sc->borrar("Svc"), 0);
  EXPECT_EQ(estado("Svc").estado, SERVICIO_EJECUTANDO);  // still there
  EXPECT_EQ(sc->borrar("Svc"), 0);                       // marked counts as deleted
  EXPECT_EQ(sc->cambiar_inicio("Svc", 2), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_MARCADO_BORRAR);
  // The name is refused with the marked-for-deletion error, not the already-exists one, so a
  // caller can tell that it will become free.
  EXPECT_EQ(sc->crear("Svc", "", "/bin/true", 3, 0, {}, ""), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_MARCADO_BORRAR);
  ASSERT_EQ(sc->detener("Svc", 10000), 0);
  EstadoActual e;
  // The stop completes the pending deletion, so the record is already gone here.
  EXPECT_EQ(sc->consultar("Svc", e), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_NO_EXISTE);
}

TEST_F(ServicioReal, ProgramaInexistenteDaElErrorDelSistema) {
  // Registering does not check that the program exists; the failure shows up at the start.
  ASSERT_EQ(sc->crear("Nada", "", dir.ruta() + "/no-existe arg", 3, 0, {}, ""), 0);
  EXPECT_EQ(sc->iniciar("Nada", 5000), -1);
  // The host's failure to execute the program travels back to the caller as the system's own error
  // number.
  EXPECT_EQ(sc->ultimo_error(), ENOENT);
  EXPECT_NE(sc->texto_error().find("no-existe"), std::string::npos);
  // The host must not linger when its service never came to life.
  EXPECT_TRUE(espera_hasta([&] { return !host_vivo("Nada"); }, 5000));
  EXPECT_EQ(estado("Nada").estado, SERVICIO_DETENIDO);
}

TEST_F(ServicioReal, ProgramaSinDispatcherAgotaElTiempoYSeDetiene) {
  ASSERT_EQ(sc->crear("Dormir", "", "/bin/sleep 30", 3, 0, {}, ""), 0);
  // sleep runs but never connects to the dispatcher, so no running report arrives within the 300
  // ms.
  EXPECT_EQ(sc->iniciar("Dormir", 300), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_TIMEOUT);
  EstadoActual e = estado("Dormir");
  // Running out of time only ends the caller's wait: the process stays alive and the service keeps
  // its starting state.
  EXPECT_EQ(e.estado, SERVICIO_INICIANDO);
  EXPECT_GT(e.pid, 0);
  // Such a program has no control handler, and stopping it must still end the process.
  ASSERT_EQ(sc->detener("Dormir", 5000), 0) << sc->texto_error();
  EXPECT_EQ(estado("Dormir").pid, 0);
}

// The service runs under its registered account with a clean environment:
// nothing of the caller's (LD_PRELOAD included) reaches it; an account that
// does not exist keeps it from starting.
TEST_F(ServicioReal, ArrancaBajoSuCuentaConEntornoLimpio) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a service as another account needs root";
  ::setenv("LD_PRELOAD", "", 1);
  ::setenv("ZEV_DEL_LLAMADOR", "x", 1);
  // The command prints the user id, then the group ids, then the environment, one item per line;
  // the checks below depend on that order.
  ASSERT_EQ(sc->crear("Cuenta", "", "/bin/sh -c \"id -u; id -G; env\"", 3, 0, {}, "nobody"), 0);
  EXPECT_EQ(sc->iniciar("Cuenta", 5000), -1);  // it ends without reporting
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("ZEV_DEL_LLAMADOR");
  EXPECT_TRUE(espera_hasta([&] { return !host_vivo("Cuenta"); }, 5000));
  // What the service writes to its standard output is collected in this file.
  const std::vector<std::string> l = lineas(reg.ruta_salida("Cuenta"));
  // Must be fatal: the indexing and the begin() + 2 below need at least two lines.
  ASSERT_GE(l.size(), 2u);
  // 65534 is the id of nobody.
  EXPECT_EQ(l[0], "65534");
  EXPECT_EQ(l[1], "65534");  // no supplementary group of the caller's
  const std::vector<std::string> env(l.begin() + 2, l.end());
  auto hay = [&](const std::string& prefijo) { return cuenta_prefijo(env, prefijo) > 0; };
  EXPECT_TRUE(hay("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
  EXPECT_TRUE(hay("USER=nobody"));
  EXPECT_TRUE(hay("ZEVSCM_SERVICE=Cuenta"));
  EXPECT_FALSE(hay("LD_PRELOAD="));
  EXPECT_FALSE(hay("ZEV_DEL_LLAMADOR="));
  EXPECT_FALSE(hay("ZEVSCM_HOST="));

  ASSERT_EQ(sc->crear("SinCuenta", "", "/bin/true", 3, 0, {}, "no-existe-zevkor"), 0);
  EXPECT_EQ(sc->iniciar("SinCuenta", 5000), -1);
  EXPECT_EQ(sc->ultimo_error(), ENOENT);
}

TEST_F(ServicioReal, DependenciasArrancanAntes) {
  ASSERT_EQ(crea("Base"), 0);
  std::string linea = "\"" + kPrograma + "\"";
  ASSERT_EQ(sc->crear("Encima", "", linea, 3, 0, {"Base"}, ""), 0);
  ASSERT_EQ(sc->crear("Huerfano", "", linea, 3, 0, {"Falta"}, ""), 0);
  ASSERT_EQ(sc->iniciar("Encima", 10000), 0) << sc->texto_error();
  // Base was never started by the test; starting the service that depends on it did so.
  EXPECT_EQ(estado("Base").estado, SERVICIO_EJECUTANDO);
  // "Falta" was never registered, so the dependent service cannot start.
  EXPECT_EQ(sc->iniciar("Huerfano", 1000), -1);
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_SIN_CONTROLADOR);
}

TEST(Dispatcher, ProgramaArrancadoAManoNoConecta) {
  // Neither without the host's environment nor with a forged one.
  scm_prueba::Resultado r = scm_prueba::ejecuta({kPrograma});
  // 3 is the test program's exit code when the dispatcher refuses to run, which tells this failure
  // apart from a crash.
  EXPECT_EQ(r.estado, 3);
  EXPECT_NE(r.error.find("dispatcher 1063: The service process could not connect"), std::string::npos)
      << r.error;
  ::setenv("ZEVSCM_SERVICE", "x", 1);
  // Covers descriptors that are open but are not the host's channel (the standard streams), one
  // beyond them, a text that is no number and a negative one.
  for (const char* fd : {"0", "1", "2", "17", "abc", "-5"}) {
    ::setenv("ZEVSCM_FD", fd, 1);
    r = scm_prueba::ejecuta({kPrograma});
    EXPECT_EQ(r.estado, 3) << fd;
    EXPECT_NE(r.error.find("dispatcher 1063"), std::string::npos) << fd;
  }
  ::unsetenv("ZEVSCM_FD");
  ::unsetenv("ZEVSCM_SERVICE");
}

TEST(Dispatcher, SinDispatcherElEstadoNoSeInforma) {
  // Asks for the embedded manager by name, so the result does not depend on which one the machine
  // would select. This test process never entered a dispatcher, so both calls must fail.
  ProgramaServicio& programa = programa_servicio(GestorServicios::embebido);
  EXPECT_EQ(programa.informar_estado(SERVICIO_EJECUTANDO), -1);
  EXPECT_NE(ultimo_error_servicio(), 0);
  EXPECT_EQ(programa.registrar_handler("x", [](int) {}), -1);
  EXPECT_EQ(ultimo_error_servicio(), ERR_SC_DISPATCHER);
}

TEST_F(ServicioReal, AccionesDeFalloReinicianTresVecesYLuegoQuedaDetenido) {
  // The program reports running and then exits by itself after 50 ms, which counts as a failure.
  ASSERT_EQ(crea("Cae", "--falla 50"), 0);
  AccionesFallo a;
  a.periodo_reset_s = 86400;
  // One entry per restart: failures one to three use up the list, and the fourth finds no entry
  // and leaves the service stopped.
  a.retardos_ms = {1000, 1000, 1000};
  ASSERT_EQ(sc->cambiar_acciones_fallo("Cae", a), 0);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(sc->iniciar("Cae", 10000), 0) << sc->texto_error();
  // The host stays alive between restarts, so its end marks the end of the whole sequence: about 3
  // x 1000 ms of delays plus four short runs, well inside the limit.
  ASSERT_TRUE(espera_hasta([&] { return !host_vivo("Cae"); }, 15000));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_EQ(inicios(), 4);         // the first run and three restarts
  EXPECT_GE(ms.count(), 3 * 1000);  // each restart came after its delay
  EstadoActual e = estado("Cae");
  EXPECT_EQ(e.estado, SERVICIO_DETENIDO);
  EXPECT_EQ(e.pid, 0);
  // An exit status keeps only the low eight bits, so -1 is seen as 255.
  EXPECT_EQ(e.codigo_salida, 255);  // exit(-1)
}

TEST_F(ServicioReal, ElConteoDeFallosSeReiniciaTrasElPeriodo) {
  ASSERT_EQ(crea("Cae", "--falla 30"), 0);
  AccionesFallo a;
  // With one delay and a one-second period, the first failure restarts the service after 50 ms and
  // the second, still within the period, stops it.
  a.periodo_reset_s = 1;
  a.retardos_ms = {50};
  ASSERT_EQ(sc->cambiar_acciones_fallo("Cae", a), 0);
  ASSERT_EQ(sc->iniciar("Cae", 10000), 0) << sc->texto_error();
  ASSERT_TRUE(espera_hasta([&] { return !host_vivo("Cae"); }, 5000));
  EXPECT_EQ(inicios(), 2);  // one restart, then the second failure stops it
  // Longer than the one-second period, so the next failure counts as a first one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(sc->iniciar("Cae", 10000), 0) << sc->texto_error();
  ASSERT_TRUE(espera_hasta([&] { return !host_vivo("Cae"); }, 5000));
  // Two starts before the pause and two after it. Without the reset the new failure would be the
  // third, would find no delay left, and the total would be 3.
  EXPECT_EQ(inicios(), 4);  // the count started over: one restart again
}

TEST_F(ServicioReal, DetenerUnaParadaParaQueNoArranqueMas) {
  ASSERT_EQ(crea("Cae", "--falla 30"), 0);
  AccionesFallo a;
  a.periodo_reset_s = 86400;
  // A minute is far beyond the test's waits, so no automatic restart can blur the counts. Two
  // entries are needed because the failure after the manual start is the second and must also
  // leave a restart pending.
  a.retardos_ms = {60000, 60000};
  ASSERT_EQ(sc->cambiar_acciones_fallo("Cae", a), 0);
  ASSERT_EQ(sc->iniciar("Cae", 10000), 0) << sc->texto_error();
  // A pid of 0 with a live host is the state between a failure and its restart.
  ASSERT_TRUE(espera_hasta([&] { return estado("Cae").pid == 0; }, 5000));
  EXPECT_TRUE(host_vivo("Cae"));  // waiting for the restart
  // start now instead of after the delay
  ASSERT_EQ(sc->iniciar("Cae", 5000), 0) << sc->texto_error();
  // The first run and the manual one; the pending restart was brought forward, not added.
  EXPECT_EQ(inicios(), 2);
  ASSERT_TRUE(espera_hasta([&] { return estado("Cae").pid == 0; }, 5000));
  // a stop cancels the pending restart
  EXPECT_EQ(sc->detener("Cae", 5000), -1);
  // No service process was there to stop, hence the error, but the call still cancels the restart
  // and ends the host, as the next checks show.
  EXPECT_EQ(sc->ultimo_error(), ERR_SC_NO_ACTIVO);
  EXPECT_FALSE(host_vivo("Cae"));
  EXPECT_EQ(inicios(), 2);
}

// The controller of one service, as the agent's -i/-r/-s/-k/-t commands use
// it: display name from the name, its default wait, and deleting a running
// service (marked, then removed when it stops) counts as deleted every time.
TEST_F(ServicioReal, ControladorDeUnServicio) {
  // The controller gets a service control of its own over the same folder, so sc sees its changes
  // only through the records on disk. The empty display name falls back to the service name, and
  // 10000 ms is the default wait.
  QOR::ControlServicio control("Ctl", "", 10000, crea_service_control(dir.ruta()));
  ASSERT_EQ(control.insert(INICIO_AUTOMATICO, ERRORES_IGNORAR, "\"" + kPrograma + "\" --marca \"" + marca + "\"", {}),
            0)
      << control.texto_error();
  InfoServicio info;
  ASSERT_EQ(sc->leer("Ctl", info), 0);
  EXPECT_EQ(info.nombre_visible, "Ctl");
  EXPECT_EQ(info.tipo_inicio, INICIO_AUTOMATICO);
  // Changes the start type of the registered service; it does not start it.
  ASSERT_EQ(control.startup(INICIO_DEMANDA), 0) << control.texto_error();
  ASSERT_EQ(sc->leer("Ctl", info), 0);
  EXPECT_EQ(info.tipo_inicio, INICIO_DEMANDA);

  ASSERT_EQ(control.start_svc(), 0) << control.texto_error();
  EXPECT_EQ(estado("Ctl").estado, SERVICIO_EJECUTANDO);
  // The first call marks the running service and the second finds it marked; both report success.
  EXPECT_EQ(control.remove(), 0) << control.texto_error();
  EXPECT_EQ(control.remove(), 0) << control.texto_error();
  EXPECT_EQ(control.insert(INICIO_DEMANDA, ERRORES_IGNORAR, "\"" + kPrograma + "\"", {}), -1);
  // The controller's error code is read from the shared last-error value, not from the controller
  // itself.
  EXPECT_EQ(ultimo_error_servicio(), ERR_SC_MARCADO_BORRAR);

  ASSERT_EQ(control.stop_svc(), 0) << control.texto_error();
  ASSERT_TRUE(espera_hasta([&] { return !host_vivo("Ctl"); }, 5000));
  EXPECT_EQ(sc->leer("Ctl", info), -1);
  // Once the stop has really removed the record, there is nothing left to delete and the call
  // fails.
  EXPECT_EQ(control.remove(), -1);
  EXPECT_EQ(ultimo_error_servicio(), ERR_SC_NO_EXISTE);
  EXPECT_FALSE(control.texto_error().empty());
}

}  // namespace
