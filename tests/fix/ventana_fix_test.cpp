// How long the fixed-record listener watcher sleeps outside its daily
// window: until the window opens today when that is still to come, else
// until it opens tomorrow.
#include <gtest/gtest.h>

#include <string>

#include "agent/config/horario.h"

namespace {

struct CasoVentana {
  int ahora;
  int desde;
  int segundos;
};

class SuenoFueraDeHorario : public ::testing::TestWithParam<CasoVentana> {};

TEST_P(SuenoFueraDeHorario, DuermeHastaQueAbreLaVentana) {
  const CasoVentana& c = GetParam();
  EXPECT_EQ(Horario(c.desde, 20 * 3600).hasta_apertura(c.ahora), c.segundos);
}

INSTANTIATE_TEST_SUITE_P(Casos, SuenoFueraDeHorario,
                         ::testing::Values(CasoVentana{21 * 3600, 8 * 3600, 39600},       // after the window
                                           CasoVentana{23 * 3600 + 59 * 60 + 59, 8 * 3600, 28801},
                                           CasoVentana{7 * 3600, 8 * 3600, 3600},         // before it, same day
                                           CasoVentana{0, 8 * 3600, 28800},
                                           CasoVentana{8 * 3600 - 1, 8 * 3600, 1}),
                         [](const ::testing::TestParamInfo<CasoVentana>& i) {
                           return "a" + std::to_string(i.param.ahora) + "desde" + std::to_string(i.param.desde);
                         });

}  // namespace
