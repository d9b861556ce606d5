// Row click to preview shown, a crop applied and a quarter turn of a cropped image, in the
// real main window, each beside vips_thumbnail of the same file to the same size in the same
// process, with the longest time the event loop was blocked meanwhile (the lateness of a
// zero-interval timer); then one pointer move of a crop drag and of an oval drag on the first
// file's preview, handled and painted. Usage: bench_window RUNS FILE...; the files must be
// listed images (bench/window.sh puts them into a temporary screenshots folder). Prints one
// line per case.

#include "contentview.h"
#include "cropoverlay.h"
#include "engine.h"
#include "imagelist.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "previewarea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Records the longest gap between two runs of a zero-interval timer: how long the event loop
/// was kept from turning.
class BlockMeter : public QObject {
public:
    BlockMeter() {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_timer.start();
    }
    /// Milliseconds, the gap still open at the end included.
    double stop() {
        m_worst = std::max(m_worst, m_clock.nsecsElapsed() - m_last);
        m_timer.stop();
        return m_worst / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// Runs `act`, then turns the event loop until the preview it asked for is shown and painted.
/// Returns {wall ms, longest block ms}.
std::pair<double, double> timed(Model& model, PreviewArea* area, const std::function<void()>& act) {
    BlockMeter meter;
    QElapsedTimer wall;
    meter.start();
    wall.start();
    act();
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        QTextStream(stderr) << u"  the action itself: %1 ms"_s.arg(wall.elapsed()) << Qt::endl;
    while (model.previewPending() || !area->shownImage())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    area->repaint();
    const double ms = wall.nsecsElapsed() / 1e6;
    return {ms, meter.stop()};
}

/// vips_thumbnail of `path` to `size`, decoded into memory, in ms.
double anchor(const QString& path, QSize size) {
    QElapsedTimer wall;
    wall.start();
    vips::VImage image = vips::VImage::thumbnail(
        QFile::encodeName(path).constData(), size.width(),
        vips::VImage::option()->set("height", size.height())->set("size", VIPS_SIZE_DOWN));
    image = image.copy_memory();
    return wall.nsecsElapsed() / 1e6;
}

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

/// `moves` pointer moves of a drag from `from`, each handled and painted as the window system
/// paints it (the flush of what it dirtied included), in ms.
std::vector<double> dragMoves(QWidget* w, QPointF from, QPointF step, int moves) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int i = 1; i <= moves; ++i) {
        QElapsedTimer wall;
        wall.start();
        send(w, QEvent::MouseMove, from + step * (i % 40 + 1), Qt::LeftButton);
        QCoreApplication::processEvents();
        times.push_back(wall.nsecsElapsed() / 1e6);
    }
    send(w, QEvent::MouseButtonRelease, from + step, Qt::NoButton);
    QCoreApplication::processEvents();
    return times;
}

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// With BENCH_TRACE set, names every event whose handling kept the event loop longer than
/// 20 ms: where a block comes from.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        // Read before: the event may delete its receiver.
        const char* type = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadMs();
        const bool done = QApplication::notify(receiver, event);
        if (const qint64 ms = timer.elapsed(); ms > 20)
            QTextStream(stderr)
                << u"  slow event: %1 ms (%2 ms on the processor), type %3 to %4 %5"_s.arg(ms)
                       .arg(threadMs() - cpu, 0, 'f', 1)
                       .arg(int(event->type()))
                       .arg(QString::fromLatin1(type), name)
                << Qt::endl;
        return done;
    }

private:
    bool m_trace = qEnvironmentVariableIsSet("BENCH_TRACE");
};

} // namespace

int main(int argc, char** argv) {
    initEngine();
    loadHeifModule();
    TracingApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int runs = args.value(1).toInt();
    const QStringList files = args.mid(2);

    Model model(Services::system());
    PreferenceStore prefs;
    MainWindow window(&model, &prefs);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ContentView* content = window.content();
    PreviewArea* area = content->preview();
    QListView* view = content->list()->view();
    RecentList* rows = content->list()->rows();

    QTextStream out(stdout);
    out << u"case                      preview     ours_ms  anchor_ms  ratio  blocked_ms"_s
        << Qt::endl;
    const auto report = [&](const QString& name, QSize size, const std::vector<double>& ours,
                            const std::vector<double>& anchors, const std::vector<double>& blocks) {
        const double o = median(ours), a = median(anchors);
        out << name.leftJustified(26)
            << u"%1x%2"_s.arg(size.width()).arg(size.height()).leftJustified(12)
            << QString::number(o, 'f', 0).rightJustified(7)
            << QString::number(a, 'f', 0).rightJustified(11)
            << QString::number(o / a, 'f', 2).rightJustified(7)
            << QString::number(*std::max_element(blocks.begin(), blocks.end()), 'f', 1)
                   .rightJustified(12)
            << Qt::endl;
    };

    for (const QString& file : files) {
        const int row = rows->rowOf(file);
        if (row < 0) {
            out << file << u" is not listed"_s << Qt::endl;
            return 1;
        }
        const QString name = QFileInfo(file).fileName();
        // Another row first, so that each click loads.
        const int other = row == 0 ? 1 : 0;
        std::vector<double> click, clickAnchor, clickBlock, crop, cropAnchor, cropBlock, turn,
            turnAnchor, turnBlock;
        QSize clickSize, cropSize, turnSize;
        for (int i = 0; i < runs; ++i) {
            view->setCurrentIndex(rows->index(other));
            timed(model, area, [] {});
            auto [ms, blocked] =
                timed(model, area, [&] { view->setCurrentIndex(rows->index(row)); });
            clickSize = model.preview()->size();
            click.push_back(ms);
            clickBlock.push_back(blocked);
            clickAnchor.push_back(anchor(file, clickSize));

            std::tie(ms, blocked) = timed(model, area, [&] {
                model.setSelection(QRectF(0.2, 0.25, 0.5, 0.5));
                model.applyCrop();
            });
            cropSize = model.preview()->size();
            crop.push_back(ms);
            cropBlock.push_back(blocked);
            cropAnchor.push_back(anchor(file, cropSize));

            std::tie(ms, blocked) = timed(model, area, [&] { model.rotate(); });
            turnSize = model.preview()->size();
            turn.push_back(ms);
            turnBlock.push_back(blocked);
            turnAnchor.push_back(anchor(file, turnSize.transposed()));

            // No edits are kept, so the next click loads the file as it is.
            model.setTurns(0);
            model.setCrop(std::nullopt);
            timed(model, area, [] {});
        }
        report(u"click "_s + name, clickSize, click, clickAnchor, clickBlock);
        report(u"crop "_s + name, cropSize, crop, cropAnchor, cropBlock);
        report(u"turn cropped "_s + name, turnSize, turn, turnAnchor, turnBlock);
    }

    // Pointer moves over the first file's preview, as shown in the window.
    view->setCurrentIndex(rows->index(rows->rowOf(files.value(0))));
    timed(model, area, [] {});
    QElapsedTimer settleScale;
    settleScale.start();
    while (settleScale.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    CropOverlay* canvas = area->overlay();
    const QSizeF box = canvas->size();
    const QPointF step(box.width() / 100, box.height() / 120);
    const auto moves = [&](const QString& name, const std::vector<double>& times) {
        out << name.leftJustified(38) << u"median "_s
            << QString::number(median(times), 'f', 2).rightJustified(6) << u" ms  worst "_s
            << QString::number(*std::max_element(times.begin(), times.end()), 'f', 2)
                   .rightJustified(6)
            << u" ms"_s << Qt::endl;
    };
    out << u"canvas %1x%2 points"_s.arg(canvas->width()).arg(canvas->height()) << Qt::endl;
    const int count = std::max(50, runs * 40);
    model.setTool(Tool::crop);
    moves(u"crop drag: one pointer move"_s,
          dragMoves(canvas, QPointF(box.width() * 0.2, box.height() * 0.2), step, count));
    model.setTool(Tool::oval);
    moves(u"oval drag: one pointer move"_s,
          dragMoves(canvas, QPointF(box.width() * 0.3, box.height() * 0.3), step, count));
    return 0;
}
