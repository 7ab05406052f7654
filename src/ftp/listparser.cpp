#include "ftp/listparser.h"
