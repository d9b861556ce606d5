#pragma once

#include <QWidget>

class Model;

/// The editor canvas, laid exactly over the preview image: draws the crop frame and the marks
/// of `model` and turns pointer drags into edits of them.
class CropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CropOverlay(Model* model, QWidget* parent = nullptr);

private:
    Model* m_model;
};
