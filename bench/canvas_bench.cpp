// Frame times of the editor canvas at the preview's full 2400 pixels: one paint of a canvas
// with a crop frame and several marks, and one pointer move of a crop drag and of an oval drag,
// handled and painted as the window system would paint it (only what the move dirtied).
// `bench_canvas IMAGE [FRAMES]`, IMAGE a 2400 × 1600 picture; bench/canvas.sh runs it.
// Prints median and worst wall times and the median processor time, in milliseconds.
#include "cropoverlay.h"
#include "engine.h"
#include "model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Figures {
    double median;
    double worst;
    double cpu; ///< median time on the processor: what the wall times would be on an idle machine
};

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

Figures measure(int runs, const std::function<void(int)>& step) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double start = threadMs();
        timer.start();
        step(i);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadMs() - start);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2]};
}

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void print(const char* what, Figures f) {
    std::printf("%-50s median %6.2f ms  worst %6.2f ms  cpu median %6.2f ms\n", what, f.median,
                f.worst, f.cpu);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_canvas IMAGE [FRAMES]\n");
        return 2;
    }
    initEngine();
    QApplication app(argc, argv);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;

    Model model(Services::system());
    model.setCurrent(QString::fromLocal8Bit(argv[1]));
    if (model.shown().width() < 2000) {
        std::fprintf(stderr, "the image did not load at full size\n");
        return 1;
    }
    CropOverlay overlay(&model);
    overlay.resize(model.shown().size().toSize());
    overlay.show();
    QCoreApplication::processEvents();

    const double font = model.newFont();
    const double line = model.newLine();
    QList<Mark> marks;
    for (int i = 0; i < 4; ++i) {
        marks.append(Mark(std::nullopt, QRectF(200 + i * 500, 300 + i * 150, 400, 260), line));
        marks.append(
            Mark(u"Label number %1"_s.arg(i), QRectF(150 + i * 520, 900 + i * 90, 0, 0), font));
    }
    model.setMarks(marks);
    model.setPicked(marks[3].id);
    model.setSelection(QRectF(0.1, 0.1, 0.75, 0.7));
    QCoreApplication::processEvents();

    std::printf("canvas %d × %d points, %lld marks, frame and picked text\n", overlay.width(),
                overlay.height(), qlonglong(marks.size()));
    QImage frame(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    print("paint one frame (all layers and controls)", measure(runs, [&](int) {
              frame.fill(Qt::darkGray);
              overlay.render(&frame);
          }));

    // Corner of the frame, dragged back and forth.
    const QRectF s(0.1 * overlay.width(), 0.1 * overlay.height(), 0.75 * overlay.width(),
                   0.7 * overlay.height());
    send(&overlay, QEvent::MouseButtonPress, s.bottomRight(), Qt::LeftButton);
    QCoreApplication::processEvents();
    print("crop drag: one pointer move, handled and painted", measure(runs, [&](int i) {
              send(&overlay, QEvent::MouseMove, s.bottomRight() - QPointF(i % 50, i % 30),
                   Qt::LeftButton);
              QCoreApplication::processEvents();
          }));
    send(&overlay, QEvent::MouseButtonRelease, s.bottomRight(), Qt::NoButton);
    QCoreApplication::processEvents();

    // The first oval by its left end, with the frame still dimming the rest.
    model.setTool(Tool::oval);
    const QPointF ring(200, 300 + 130);
    send(&overlay, QEvent::MouseButtonPress, ring, Qt::LeftButton);
    QCoreApplication::processEvents();
    print("oval drag: one pointer move, handled and painted", measure(runs, [&](int i) {
              send(&overlay, QEvent::MouseMove, ring + QPointF(i % 80, i % 40), Qt::LeftButton);
              QCoreApplication::processEvents();
          }));
    send(&overlay, QEvent::MouseButtonRelease, ring, Qt::NoButton);
    return 0;
}
