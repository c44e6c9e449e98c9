// The editor's "Aceptar" without a window: EditorCfg on plain values with
// the real service commands (ComandosZevsc), against real agent services.
#include <gtest/gtest.h>

#include "editor/logica/editor_cfg.h"
#include "gui/comun/comandos_zevsc.h"
#include "gui/instancia_editor.h"

namespace {

using gui_prueba::lee_bytes;

using Aceptar = gui_prueba::ConServicios;

TEST_F(Aceptar, FlujoSinVentana) {
  const ZEV::RegistroServicio x0 = lee("ZEVKOR_X");
  DialogosGuion d({"texto:Sin ventana"});
  QStringList trazas;
  EditorCfg::Opciones o;
  o.ruta_programa = inst.archivo("Ajustel");
  o.privilegios = [] { return true; };
  o.espera_detencion_ms = 0;
  ComandosZevsc comandos(o.ruta_programa, [&](const QString& t) { trazas << t; });
  EditorCfg e(o, d, comandos, [&](const QString& t) { trazas << t; });
  ASSERT_TRUE(e.arranca());
  EXPECT_FALSE(e.instalador());
  EXPECT_EQ(e.ambiente_de(e.valores()), 0);  // the "Prod" preset
  ValoresEditor v = e.valores();
  v.local1 = "47001";
  const EditorCfg::Resultado r = e.acepta(v, false, true, false);
  EXPECT_FALSE(r.fin);
  EXPECT_TRUE(r.guardado);
  EXPECT_FALSE(r.modificado);
  ASSERT_EQ(r.listado.size(), 3);  // titles and the two services
  EXPECT_EQ(r.listado[0].value(0), "Nombre");
  const ZEV::RegistroServicio x = lee("ZEVKOR_X");
  EXPECT_EQ(x.nombre_visible, "Sin ventana");
  EXPECT_EQ(x.estado, ZEV::SERVICIO_EJECUTANDO);
  EXPECT_NE(x.pid, x0.pid);
  EXPECT_TRUE(lee_bytes(inst.archivo("ZEVKOR.cfg")).contains("\nPORTSOURCE_1=47001\n"));
  EXPECT_EQ(d.mensajes(), QStringList());
  EXPECT_TRUE(trazas.contains("Iniciando start ZEVKOR_X"));

  // Nothing changed: nothing saved, the operator told so.
  ComandosZevsc sin_traza(inst.archivo("Ajustel"), {});
  EditorCfg instalador({{"instalador"}, inst.archivo("Ajustel"), "T", [] { return true; }, 0}, d, sin_traza, {});
  ASSERT_TRUE(instalador.arranca());
  EXPECT_FALSE(instalador.acepta(instalador.valores(), false, false, false).guardado);
  EXPECT_EQ(d.mensajes(), QStringList{"No hubo cambios"});
  EXPECT_EQ(respaldos().size(), 1);
}

}  // namespace
