#include "rowthumb.h"
