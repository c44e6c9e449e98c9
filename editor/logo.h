// The editor's logo, drawn by the program itself.
#pragma once

#include <QPixmap>

QPixmap logo_ajustel(int lado);
