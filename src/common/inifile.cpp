#include "common/inifile.h"
