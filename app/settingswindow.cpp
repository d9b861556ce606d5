#include "settingswindow.h"
