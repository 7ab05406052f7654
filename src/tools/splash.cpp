#include "tools/splash.h"
