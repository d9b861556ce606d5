// Shows an image with the editor canvas over it, in a plain window, with a few edits made,
// for looking at the canvas on a real display (docs/canvas.png is its "crop" scene under Xvfb):
// `bench_canvas_look IMAGE [crop|typing|oval]`. Run it with a scratch HOME: the model it
// drives is the real one.
#include "cropoverlay.h"
#include "engine.h"
#include "model.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The preview, aspect-fitted, with the canvas laid exactly over the image, as the main
/// window lays it.
class Stage : public QWidget {
public:
    explicit Stage(Model* model)
        : m_model(model)
        , m_overlay(new CropOverlay(model, this)) {
        connect(model, &Model::previewChanged, this, [this] {
            relayout();
            update();
        });
    }

    [[nodiscard]] QRect imageRect() const {
        const QSize image = m_model->preview() ? m_model->preview()->size() : QSize(1, 1);
        const QSize fitted =
            image.scaled(rect().adjusted(20, 20, -20, -20).size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window).darker(115));
        if (m_model->preview()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(imageRect(), *m_model->preview());
        }
    }

private:
    void relayout() { m_overlay->setGeometry(imageRect()); }

    Model* m_model;
    CropOverlay* m_overlay;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_canvas_look IMAGE [crop|typing|oval]\n");
        return 2;
    }
    initEngine();
    QApplication app(argc, argv);
    const QString scene = argc > 2 ? QString::fromLocal8Bit(argv[2]) : u"crop"_s;

    Model model(Services::system());
    model.setCurrent(QString::fromLocal8Bit(argv[1]));
    Stage stage(&model);
    stage.resize(1000, 720);
    stage.setWindowTitle(u"Larkspindle canvas"_s);
    stage.show();

    const QRectF shown = model.shown();
    auto at = [&](double fx, double fy) {
        return QPointF(shown.x() + fx * shown.width(), shown.y() + fy * shown.height());
    };
    const double font = model.newFont();
    Mark oval(std::nullopt, QRectF(at(0.3, 0.18), at(0.72, 0.42)), model.newLine() * 1.5);
    Mark label(u"Look here"_s, QRectF(at(0.08, 0.62), QSizeF(0, 0)), font);
    Mark note(u"typed"_s, QRectF(at(0.62, 0.9), QSizeF(0, 0)), font);
    model.setMarks({oval, label, note});
    if (scene == u"crop"_s) {
        model.setSelection(QRectF(0.06, 0.1, 0.86, 0.68));
        model.setPicked(label.id);
    } else if (scene == u"typing"_s) {
        model.setTool(Tool::text);
        model.setPicked(note.id);
        model.setEditing(note.id);
    } else if (scene == u"oval"_s) {
        model.setTool(Tool::oval);
    }
    return app.exec();
}
