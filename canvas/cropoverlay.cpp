#include "cropoverlay.h"

#include "model.h"

CropOverlay::CropOverlay(Model* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {}
