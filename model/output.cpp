#include "model.h"

void Model::save(bool) {}

void Model::trash(const std::optional<QString>&) {}

void Model::paste() {}
