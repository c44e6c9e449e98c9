// The installer's logo: drawn by the program itself (a blue tile with the
// product's initials), so no image file has to ship with it.
#pragma once

#include <QPixmap>

QPixmap logo_instalador(int lado);
