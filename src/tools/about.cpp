#include "tools/about.h"
