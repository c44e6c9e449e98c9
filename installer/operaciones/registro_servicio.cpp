#include "installer/operaciones/registro_servicio.h"

#include <QStringList>
#include <string>

#include "platform/service/instancia_segura.h"

RegistroServicio::RegistroServicio(ComandosServicio& comandos, Trazador traza)
    : comandos_(comandos), traza_(std::move(traza)) {}

int RegistroServicio::registra(const QString& programa, const QString& nombre, const QString& raiz) {
  const QString salida = raiz + QStringLiteral("/log/Tramex.out");
  // Plain arguments, no shell: the agent takes the redirection text as
  // arguments it does not use; its output is added to that file all the
  // same.
  const QStringList argumentos = {nombre, QStringLiteral("-i2"), QStringLiteral(">"), salida, QStringLiteral("2>&1")};
  traza_(QStringLiteral("Registrando servicio => ") + programa + QStringLiteral("[") +
         argumentos.join(QLatin1Char(' ')) + QStringLiteral("]"));
  const SalidaPrograma s = comandos_.registra(programa, argumentos);
  if (!s.iniciado) return -1;
  // The file is in log/, which the service account may change: it is
  // written again under a new name and renamed, never opened in place.
  std::string texto;
  ZEV::InstanciaSegura::lee(salida.toStdString(), texto);
  texto.append(s.texto.constData(), static_cast<size_t>(s.texto.size()));
  if (!ZEV::InstanciaSegura::reemplaza(salida.toStdString(), 0640, texto))
    traza_(QStringLiteral("ERROR: escribiendo ") + salida);
  return s.normal ? s.estado : -1;
}
