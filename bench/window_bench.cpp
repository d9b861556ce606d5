// Row click to preview shown, a crop applied, a quarter turn of a cropped image and "Save and
// copy" of it (at once, and again once its drag-out file is prepared), in the real main window;
// each beside a peer in the same process (vips_thumbnail of the same file to the same size;
// for a save, the pipeline alone into memory), with the longest time the event loop was blocked
// meanwhile (the lateness of a timer due every millisecond); then one pointer move of a crop
// drag and of an oval drag on the first file's preview, handled and painted. Usage:
// bench_window RUNS FILE...; the files must be listed images (bench/window.sh puts them into a
// temporary screenshots folder). Prints one line per case.

#include "contentview.h"
#include "cropoverlay.h"
#include "engine.h"
#include "imagelist.h"
#include "mainwindow.h"
#include "model.h"
#include "pipeline.h"
#include "preferences.h"
#include "previewarea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Records how long the event loop was kept from turning: the lateness of a timer, the longest
/// gap between two of its runs less its interval. Also the longest processor time the main
/// thread spent within one gap: the part of a block that is the app's own work, not a wait
/// for a core of a loaded machine.
///
/// The timer runs every millisecond, not at zero interval: a zero-interval timer never lets
/// the main thread sleep, so it takes one of the two cores from the decoders it watches (a
/// HEIC decode then takes twice as long as beside an idle window) and, always runnable, the
/// main thread loses the scheduler's preference for a thread that wakes. BENCH_PROBE_MS=0
/// measures that way all the same.
class BlockMeter : public QObject {
public:
    BlockMeter() {
        bool set = false;
        m_interval = qEnvironmentVariableIntValue("BENCH_PROBE_MS", &set);
        if (!set)
            m_interval = 1;
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(m_interval);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_lastCpu = threadMs();
        m_worstCpu = 0;
        m_timer.start();
    }
    /// {wall, processor} milliseconds, the gap still open at the end included.
    std::pair<double, double> stop() {
        tick();
        m_timer.stop();
        return {m_worst / 1e6, m_worstCpu};
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadMs();
        m_worst = std::max(m_worst, now - m_last - m_interval * 1'000'000);
        m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    int m_interval = 1; ///< ms
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    double m_lastCpu = 0;
    double m_worstCpu = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// Turns the event loop for `ms` milliseconds, sleeping while there is nothing to do.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Sample {
    double ms = 0;      ///< wall time until the preview is shown and painted
    double blocked = 0; ///< longest block of the event loop
    double busy = 0;    ///< longest main-thread processor time within one block
};

/// Runs `act`, then turns the event loop until the preview it asked for is shown and painted.
Sample timed(Model& model, PreviewArea* area, const std::function<void()>& act) {
    BlockMeter meter;
    QElapsedTimer wall;
    const double cpu = threadMs();
    meter.start();
    wall.start();
    act();
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        QTextStream(stderr) << u"  the action itself: %1 ms"_s.arg(wall.elapsed()) << Qt::endl;
    while (model.previewPending() || area->imageRect().isEmpty())
        // Without a time limit: with one, processEvents() never sleeps, and the spinning main
        // thread would take a core from the decoders.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    area->repaint();
    const double ms = wall.nsecsElapsed() / 1e6;
    const auto [blocked, busy] = meter.stop();
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        QTextStream(stderr) << u"  shown after %1 ms, blocked %2 ms, main thread busy %3 ms"_s
                                   .arg(ms, 0, 'f', 0)
                                   .arg(blocked)
                                   .arg(threadMs() - cpu, 0, 'f', 0)
                            << Qt::endl;
    return {ms, blocked, busy};
}

/// Runs "Save and copy", then turns the event loop until the status line says how it went:
/// the time until the file is written and copied, and the event loop's worst block meanwhile.
Sample timedSave(Model& model) {
    BlockMeter meter;
    QElapsedTimer wall;
    model.setStatus(QString());
    meter.start();
    wall.start();
    model.save(false);
    while (model.status().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = wall.nsecsElapsed() / 1e6;
    const auto [blocked, busy] = meter.stop();
    if (!model.status().startsWith(u"Saved"_s))
        QTextStream(stderr) << u"  save: "_s << model.status() << Qt::endl;
    return {ms, blocked, busy};
}

/// Turns the event loop until the drag-out file of the current edits is prepared.
void untilPrepared(Model& model) {
    idle(400);
    while (model.converting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/// The runs of one case, each beside its anchor.
struct Case {
    std::vector<Sample> ours;
    std::vector<double> anchors;
    QSize size;
};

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

/// The pipeline alone on `path` with `edits`, into memory, in ms.
double prepareAnchor(const QString& path, const Edits& edits) {
    QElapsedTimer wall;
    wall.start();
    (void)prepared(path, edits);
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
    idle(1500);
    ContentView* content = window.content();
    PreviewArea* area = content->findChild<PreviewArea*>(u"preview"_s);
    QListView* view = content->findChild<ImageList*>(u"list"_s)->view();
    RecentList* rows = content->findChild<ImageList*>(u"list"_s)->rows();

    QTextStream out(stdout);
    out << u"case                              preview     ours_ms  anchor_ms  ratio  blocked_ms  busy_ms"_s
        << Qt::endl;
    // Medians of the times, the worst of the blocks over all runs.
    const auto report = [&](const QString& name, const Case& c) {
        std::vector<double> ours;
        double blocked = 0, busy = 0;
        for (const Sample& s : c.ours) {
            ours.push_back(s.ms);
            blocked = std::max(blocked, s.blocked);
            busy = std::max(busy, s.busy);
        }
        const double o = median(ours), a = median(c.anchors);
        out << name.leftJustified(34)
            << u"%1x%2"_s.arg(c.size.width()).arg(c.size.height()).leftJustified(12)
            << QString::number(o, 'f', 0).rightJustified(7)
            << QString::number(a, 'f', 0).rightJustified(11)
            << QString::number(o / a, 'f', 2).rightJustified(7)
            << QString::number(blocked, 'f', 1).rightJustified(12)
            << QString::number(busy, 'f', 1).rightJustified(9) << Qt::endl;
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
        Case click, crop, turn, save, saveReady;
        for (int i = 0; i < runs; ++i) {
            view->setCurrentIndex(rows->index(other));
            timed(model, area, [] {});
            click.ours.push_back(
                timed(model, area, [&] { view->setCurrentIndex(rows->index(row)); }));
            click.size = model.preview()->size();
            click.anchors.push_back(anchor(file, click.size));

            crop.ours.push_back(timed(model, area, [&, i] {
                // A crop of its own in each run, so no run finds the last one's drag-out file.
                model.setSelection(QRectF(0.2 + 0.01 * i, 0.25, 0.5, 0.5));
                model.applyCrop();
            }));
            crop.size = model.preview()->size();
            crop.anchors.push_back(anchor(file, crop.size));

            turn.ours.push_back(timed(model, area, [&] { model.rotate(); }));
            turn.size = model.preview()->size();
            turn.anchors.push_back(anchor(file, turn.size.transposed()));

            // Saved at once, while the drag-out file is still to be prepared, and again once
            // it is: the peer is the same file prepared headless, as `--prepare` does.
            save.ours.push_back(timedSave(model));
            save.size = turn.size;
            save.anchors.push_back(prepareAnchor(file, model.currentEdits()));
            untilPrepared(model);
            saveReady.ours.push_back(timedSave(model));
            saveReady.size = turn.size;
            saveReady.anchors.push_back(save.anchors.back());

            // No edits are kept, so the next click loads the file as it is.
            model.setTurns(0);
            model.setCrop(std::nullopt);
            timed(model, area, [] {});
        }
        report(u"click "_s + name, click);
        report(u"crop "_s + name, crop);
        report(u"turn cropped "_s + name, turn);
        report(u"save "_s + name, save);
        report(u"save, drag-out ready "_s + name, saveReady);
    }

    // Pointer moves over the first file's preview, in a window as large as a laptop's screen.
    window.resize(1440, 900);
    view->setCurrentIndex(rows->index(rows->rowOf(files.value(0))));
    timed(model, area, [] {});
    idle(500);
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
