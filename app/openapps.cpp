#include "openapps.h"
