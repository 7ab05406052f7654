#include "common/enopendialog.h"
