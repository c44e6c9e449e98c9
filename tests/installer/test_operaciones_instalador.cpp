// The installer's operations without a window (OperacionesInstalador on a
// view that shows nothing), against the real agent and zevsc.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "gui/comun/comandos_zevsc.h"
#include "installer/operaciones/operaciones_instalador.h"
#include "maquina_instalador.h"

using instalador_prueba::Maquina;

namespace {

struct SinVentana {
  explicit SinVentana(const Maquina& m, QStringList respuestas)
      : dialogos(std::move(respuestas)),
        comandos(m.distribucion() + "/Despliex", [this](const QString& t) { trazas << t; }) {
    OperacionesInstalador::Opciones o;
    o.ruta_programa = m.distribucion() + "/Despliex";
    o.privilegios = [] { return true; };
    o.pausa_servicio_ms = 50;
    o.limite_espera_ms = 20000;
    ops = std::make_unique<OperacionesInstalador>(o, dialogos, comandos, editor, vista,
                                                  [this](const QString& t) { trazas << t; });
    ops->al_terminar = [this](int c) { codigo = c; };
  }
  long proceso(const QString& nombre) const {
    const int f = ops->lista().fila_de(nombre);
    return f < 0 ? -1 : ops->lista().proceso(f);
  }

  QStringList trazas;
  DialogosGuion dialogos;
  ComandosZevsc comandos;  // the real zevsc of the distribution folder
  ProgramaEditorQt editor;
  VistaInstalador vista;  // no window: shows nothing
  int codigo = -1;
  std::unique_ptr<OperacionesInstalador> ops;
};

using OperacionesSinVentana = instalador_prueba::ConDosInstancias<Maquina>;

TEST_F(OperacionesSinVentana, DetenerActivarRenombrarYRemover) {
  SinVentana s(m, {"si", "si", "texto:Norte", "si", "no"});
  ASSERT_TRUE(s.ops->arranca());
  ASSERT_TRUE(s.ops->listar());
  EXPECT_EQ(s.ops->lista().nombres(), (QStringList{"srvcZEVKOR_00", "srvcZEVKOR_03"}));
  EXPECT_EQ(s.ops->lista().datos()[0].value(0), "Nombre");
  EXPECT_EQ(s.proceso("srvcZEVKOR_03"), m.proceso("srvcZEVKOR_03"));

  s.ops->detener("srvcZEVKOR_03");
  EXPECT_FALSE(s.ops->ocupado());
  EXPECT_EQ(m.proceso("srvcZEVKOR_03"), 0);
  EXPECT_EQ(s.proceso("srvcZEVKOR_03"), 0);  // the wait ended on a listing that shows it stopped

  s.ops->activar("srvcZEVKOR_03");
  EXPECT_GT(m.proceso("srvcZEVKOR_03"), 0);
  EXPECT_EQ(s.proceso("srvcZEVKOR_03"), m.proceso("srvcZEVKOR_03"));
  EXPECT_TRUE(s.trazas.contains("Esperando que el servicio se cargue.") ||
              s.trazas.contains("Activando el servicio (start)."));

  s.ops->cambiar_alias("srvcZEVKOR_03");
  EXPECT_EQ(m.fila("srvcZEVKOR_03").value(1), "Norte");
  EXPECT_EQ(s.ops->lista().celda(s.ops->lista().fila_de("srvcZEVKOR_03"), ListaInstancias::kAlias), "Norte");

  s.ops->remover("srvcZEVKOR_03");
  EXPECT_TRUE(m.fila("srvcZEVKOR_03").isEmpty());
  EXPECT_EQ(s.ops->lista().nombres(), QStringList{"srvcZEVKOR_00"});
  EXPECT_TRUE(QFileInfo::exists(raiz03 + "/bin/Tramex"));  // folders kept: answered No
  EXPECT_EQ(s.dialogos.pendientes(), 0);
  EXPECT_TRUE(s.dialogos.mensajes().isEmpty()) << s.dialogos.mensajes().join('|').toStdString();
  EXPECT_EQ(s.codigo, -1);
}

// Operations on no instance do nothing: no trace, no question.
TEST_F(OperacionesSinVentana, SinNombreNoHaceNada) {
  SinVentana s(m, {});
  ASSERT_TRUE(s.ops->arranca());
  ASSERT_TRUE(s.ops->listar());
  const int antes = int(s.trazas.size());
  s.ops->remover(QString());
  s.ops->actualizar(QString());
  s.ops->cambiar_alias(QString());
  EXPECT_EQ(s.trazas.size(), antes);
  EXPECT_TRUE(s.dialogos.registro().isEmpty());
}

// With nothing installed and the new instance declined, the program ends.
TEST(OperacionesSinVentanaVacia, SinInstanciasTermina) {
  Maquina m;
  SinVentana s(m, {"no"});
  ASSERT_TRUE(s.ops->arranca());
  EXPECT_FALSE(s.ops->listar());
  EXPECT_TRUE(s.ops->terminado());
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.ops->lista().filas(), 1);  // the listing's titles only
  EXPECT_EQ(s.ops->lista().columnas(), 5);
  EXPECT_EQ(s.ops->lista().instancias(), 0);
}

}  // namespace
