#pragma once
// The program's logo, painted in code so it stays sharp at every size and screen scale.

#include <QIcon>
#include <QPixmap>

// The logo as a square pixmap of `size` device-independent pixels.
QPixmap quarnetixLogo(int size, qreal devicePixelRatio = 1.0);

// The logo at the usual icon sizes, for window and tray icons.
QIcon quarnetixIcon();
