#include "common/tempfolder.h"
