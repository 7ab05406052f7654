#include "tools/inputdialog.h"
