#include "recent.h"
