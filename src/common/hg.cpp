#include "common/hg.h"
