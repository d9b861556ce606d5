#include "trashquestion.h"
