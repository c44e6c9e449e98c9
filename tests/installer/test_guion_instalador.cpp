// The installer end to end as an operator drives it, from a script file
// only: the window started as the program starts it (ZEV_DIALOGOS_GUION
// names the file), on the offscreen platform, against the real agent, zevsc
// and editor (driven by its own script file, typing a port). The service
// listing and the instance folder are checked after each step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include "ayuda_instalador.h"

using instalador_prueba::escribe;
using instalador_prueba::lee;
using Maquina = instalador_prueba::MaquinaVentana;

namespace {

TEST(GuionInstalador, SeleccionaDetieneActivaRenombraConfiguraActualizaYRemueve) {
  Maquina m;
  const QString raiz00 = m.instala_a_mano("srvcZEVKOR_00", "kor00");
  const QString raiz = m.instala_a_mano("srvcZEVKOR_03", "kor03");
  ASSERT_EQ(m.zevsc({"start", "srvcZEVKOR_03"}).estado, 0);
  const long pid_inicial = m.proceso("srvcZEVKOR_03");
  ASSERT_GT(pid_inicial, 0);
  escribe(raiz + "/KOR.id", "0000123456");

  const QString guion = m.raiz() + "/guion_instalador";
  escribe(guion,
          "fila:srvcZEVKOR_03\n"
          "accion:PUM1MIDet\nsi\n"                // stop
          "accion:PUM1MRun\nsi\n"                 // start
          "accion:CambiarAlias\ntexto:Mesa sur\n"  // rename
          "accion:PUM1Conf\nsi\n"                 // configure: stop it first
          "accion:PUM1MAct\nsi\nsi\n"             // update, then start it
          "accion:PUM1MRem\nsi\nsi\n"             // remove, with its folders
          "cierra\n");
  // The editor the installer runs types a local port and accepts.
  escribe(m.raiz() + "/guion_ajustel", "teclea:MEPortS1=47123\npulsa:Aceptar\n");

  QStringList hechos;
  long pid = pid_inicial;
  const auto comprueba = [&](const QString& accion) {
    hechos << accion;
    const QStringList fila = m.fila("srvcZEVKOR_03");
    const QString cfg = QString::fromUtf8(lee(raiz + "/bin/ZEVKOR.cfg"));
    if (accion == "accion:PUM1MIDet") {
      ASSERT_EQ(fila.size(), 5);
      EXPECT_EQ(fila[4], "0");
      EXPECT_TRUE(QFileInfo::exists(raiz + "/bin/Tramex"));
    } else if (accion == "accion:PUM1MRun") {
      EXPECT_GT(fila.value(4).toLong(), 0);
      EXPECT_NE(fila.value(4).toLong(), pid);
      pid = fila.value(4).toLong();
    } else if (accion == "accion:CambiarAlias") {
      EXPECT_EQ(fila.value(1), "Mesa sur");
      EXPECT_EQ(fila.value(4).toLong(), pid);  // renaming does not restart it
    } else if (accion == "accion:PUM1Conf") {
      EXPECT_GT(fila.value(4).toLong(), 0);
      EXPECT_NE(fila.value(4).toLong(), pid);  // stopped, edited, started again
      pid = fila.value(4).toLong();
      EXPECT_TRUE(cfg.contains("\nPORTSOURCE_1=47123\n")) << cfg.toStdString();
      EXPECT_EQ(QDir(raiz + "/bin").entryList({"ZEVKOR.cfg_*"}).size(), 1);
      EXPECT_TRUE(lee(m.raiz() + "/guion_ajustel.log").contains("teclea|MEPortS1=47123\npulsa|Aceptar\n"));
    } else if (accion == "accion:PUM1MAct") {
      EXPECT_GT(fila.value(4).toLong(), 0);
      EXPECT_NE(fila.value(4).toLong(), pid);
      EXPECT_EQ(fila.value(1), "Mesa sur");
      EXPECT_EQ(lee(raiz + "/bin/Ajustel"), lee(m.distribucion() + "/Ajustel"));
      EXPECT_TRUE(cfg.contains("\nPORTSOURCE_1=47123\n"));  // the instance's configuration stays
      EXPECT_EQ(lee(raiz + "/KOR.id"), "0000123456");
    } else if (accion == "accion:PUM1MRem") {
      EXPECT_TRUE(fila.isEmpty());
      for (const char* sub : {"/bin", "/log", "/tmp", "/KOR.id"}) EXPECT_FALSE(QFileInfo::exists(raiz + sub)) << sub;
      EXPECT_EQ(m.fila("srvcZEVKOR_00").size(), 5);  // the other one stays
      EXPECT_TRUE(QFileInfo::exists(raiz00 + "/bin/Tramex"));
    }
  };

  ::setenv("ZEV_DIALOGOS_GUION", guion.toUtf8().constData(), 1);
  TFMInstalarKOR::Opciones op;
  op.ruta_programa = m.distribucion() + "/Despliex";
  op.privilegios = [] { return true; };
  op.tras_accion = comprueba;
  TFMInstalarKOR v(std::move(op));
  ::unsetenv("ZEV_DIALOGOS_GUION");
  ASSERT_TRUE(v.FormCreate());
  QEventLoop bucle;
  int codigo = -1;
  QObject::connect(&v, &TFMInstalarKOR::terminar, &bucle, [&](int c) {
    codigo = c;
    bucle.quit();
  });
  QTimer::singleShot(240000, &bucle, &QEventLoop::quit);
  v.show();
  bucle.exec();

  EXPECT_EQ(codigo, 0) << m.textos().toStdString();
  EXPECT_EQ(hechos, (QStringList{"fila:srvcZEVKOR_03", "accion:PUM1MIDet", "accion:PUM1MRun", "accion:CambiarAlias",
                                 "accion:PUM1Conf", "accion:PUM1MAct", "accion:PUM1MRem", "cierra"}));
  // Every answer was taken by the question it was meant for.
  const QStringList registro = QString::fromUtf8(lee(guion + ".log")).split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(registro.filter("sin respuesta").isEmpty()) << registro.join('\n').toStdString();
  EXPECT_TRUE(registro.filter("no encontrado").isEmpty()) << registro.join('\n').toStdString();
  EXPECT_FALSE(m.textos().contains("ERROR")) << m.textos().toStdString();
  EXPECT_EQ(QDir(m.temporal()).entryList({"Log.ins_*"}).size(), 1);  // the trace's copy at close
}

}  // namespace
