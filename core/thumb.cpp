#include "thumb.h"
