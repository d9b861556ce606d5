#include "model.h"

void Model::refresh() {}

void Model::watch() {}
