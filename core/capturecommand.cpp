#include "capturecommand.h"
