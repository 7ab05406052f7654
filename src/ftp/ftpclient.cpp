#include "ftp/ftpclient.h"
