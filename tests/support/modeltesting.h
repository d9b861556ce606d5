#pragma once

// Fixtures and checks shared by the model's tests.

#include "fakes.h"
#include "model.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QRectF>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

namespace modeltesting {

using namespace Qt::Literals::StringLiterals;

/// Under the isolated home folder: images in the temporary folder would never keep edits.
inline QString picturesDir() {
    return QDir::homePath() + u"/Pictures/model-test"_s;
}

/// `image` saved once as `name` in picturesDir(), with the EXIF `orientation`.
inline QString fixture(const QString& name, const QImage& image, int orientation = 1) {
    const QString path = picturesDir() + u'/' + name;
    if (!QFile::exists(path)) {
        QDir().mkpath(picturesDir());
        saveFixture(image, path, orientation);
    }
    return path;
}

/// 400 × 200, left half red, right half blue.
inline QString redBluePng() {
    return fixture(u"redblue.png"_s, redBlue());
}
inline QString redBlueJpeg() {
    return fixture(u"redblue.jpg"_s, redBlue());
}
/// Stored 400 × 200 red|blue with orientation 6: upright it is 200 × 400, red on top.
inline QString sidewaysJpeg() {
    return fixture(u"sideways.jpg"_s, redBlue(), 6);
}

/// A black JPEG of `size`: cheap to write and to decode, for cases that only need pixel counts.
inline QString blackJpeg(QSize size) {
    const QString path = picturesDir() + u"/black-%1x%2.jpg"_s.arg(size.width()).arg(size.height());
    if (!QFile::exists(path)) {
        QDir().mkpath(picturesDir());
        saveBlackJpeg(size, path);
    }
    return path;
}

inline bool close(double a, double b) {
    return std::abs(a - b) < 1e-6;
}
inline bool close(QPointF a, QPointF b) {
    return close(a.x(), b.x()) && close(a.y(), b.y());
}
inline bool close(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (close(a->x(), b->x()) && close(a->y(), b->y()) && close(a->width(), b->width()) &&
                  close(a->height(), b->height()));
}
inline QByteArray describe(QPointF p) {
    return "(" + QByteArray::number(p.x()) + ", " + QByteArray::number(p.y()) + ")";
}
inline QByteArray describe(const std::optional<QRectF>& r) {
    if (!r)
        return "none";
    return "(" + QByteArray::number(r->x()) + ", " + QByteArray::number(r->y()) + ", " +
           QByteArray::number(r->width()) + ", " + QByteArray::number(r->height()) + ")";
}

/// A model of `services` as a capture finds it: `before` current, "Before." in the status
/// line, and each window request it makes appended to `requests`.
inline std::unique_ptr<Model> captureModel(Services services, const QString& before,
                                           QList<Model::WindowRequest>& requests) {
    auto model = std::make_unique<Model>(std::move(services));
    QObject::connect(model.get(), &Model::windowRequested, model.get(),
                     [&requests](Model::WindowRequest r) { requests.append(r); });
    model->setCurrent(before);
    model->setStatus(u"Before."_s);
    return model;
}

/// The model's notifications by field name, in the order they arrive. `converting` is left
/// out: the drag-out preparation may flip it after any edit.
class Recorder : public QObject {
public:
    explicit Recorder(Model& model) {
        watch(model, &Model::recentsChanged, u"recents"_s);
        watch(model, &Model::currentChanged, u"current"_s);
        watch(model, &Model::previewChanged, u"preview"_s);
        watch(model, &Model::cropChanged, u"crop"_s);
        watch(model, &Model::selectionChanged, u"selection"_s);
        watch(model, &Model::turnsChanged, u"turns"_s);
        watch(model, &Model::marksChanged, u"marks"_s);
        watch(model, &Model::pickedChanged, u"picked"_s);
        watch(model, &Model::editingChanged, u"editing"_s);
        watch(model, &Model::toolChanged, u"tool"_s);
        watch(model, &Model::enhanceChanged, u"enhance"_s);
        watch(model, &Model::jpegChanged, u"jpeg"_s);
        watch(model, &Model::maxEdgeChanged, u"maxEdge"_s);
        watch(model, &Model::statusChanged, u"status"_s);
        watch(model, &Model::waitingChanged, u"waiting"_s);
    }
    QStringList names;

private:
    void watch(Model& model, void (Model::*signal)(), const QString& name) {
        connect(&model, signal, this, [this, name] { names << name; });
    }
};

} // namespace modeltesting

/// Waits, bounded, until the preview decoded off the main thread has arrived.
#define WAIT_FOR_PREVIEW(model) QTRY_VERIFY(!(model).previewPending())

#define COMPARE_RECT(actual, expected)                                                             \
    QVERIFY2(modeltesting::close(actual, expected),                                                \
             (modeltesting::describe(actual) + " instead of " + modeltesting::describe(expected))  \
                 .constData())
