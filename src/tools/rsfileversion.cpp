#include "tools/rsfileversion.h"
