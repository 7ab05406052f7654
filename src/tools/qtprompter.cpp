#include "tools/qtprompter.h"
