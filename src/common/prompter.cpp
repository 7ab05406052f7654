#include "common/prompter.h"
