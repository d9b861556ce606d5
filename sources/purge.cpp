#include "purge.h"
