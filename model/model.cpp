#include "model.h"

#include "engine.h"
#include "error.h"
#include "files.h"
#include "locations.h"
#include "pipeline.h"
#include "preview.h"
#include "recent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int previewEdge = 2400;
constexpr int croppedPreviewEdge = 6000;
/// Stand-ins for a turned preview still decoding are made from `full` at this size: turning
/// it takes a few milliseconds on the main thread.
constexpr int quickEdge = 1024;

/// The preview decoders: two threads, so a HEIC or a 5K screenshot never takes every core.
QThreadPool* previewDecoders() {
    // Owned by the application, whose end waits for running decodes; results are posted to
    // the pool itself and reach the model only while it exists.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

/// Runs `work` on a decoder and hands its result to `done` on the main thread, unless
/// `owner` is gone by then.
void offThread(QObject* owner, std::function<std::optional<QImage>()> work,
               std::function<void(const std::optional<QImage>&)> done) {
    QThreadPool* pool = previewDecoders();
    pool->start(
        [pool, owner = QPointer<QObject>(owner), work = std::move(work), done = std::move(done)] {
            std::optional<QImage> image = work();
            QMetaObject::invokeMethod(
                pool,
                [owner, done, image = std::move(image)] {
                    if (owner)
                        done(image);
                },
                Qt::QueuedConnection);
        });
}

QImage turnedImage(const QImage& image, int turns) {
    return turns % 4 ? image.transformed(QTransform().rotate(90.0 * (turns % 4))) : image;
}

/// What the preview of `crop` and `turns` looks like, made quickly from the loaded image
/// while the sharp one decodes: cut from `full` when there is no turn, else turned and cut
/// from `quick`, the small copy.
std::optional<QImage> standIn(const std::optional<QImage>& full, const std::optional<QImage>& quick,
                              const std::optional<QRectF>& crop, int turns) {
    const std::optional<QImage>& base = turns % 4 ? quick : full;
    if (!base || base->isNull())
        return std::nullopt;
    QImage image = turnedImage(*base, turns);
    if (crop) {
        const QRect cut = cropPixels(*crop, image.size());
        if (!cut.isEmpty())
            image = image.copy(cut);
    }
    return image;
}

std::optional<QRectF> turnedFraction(const std::optional<QRectF>& r) {
    return r ? std::optional(::turnedFraction(*r)) : std::nullopt;
}

bool isEmptyText(const Mark& mark) {
    return mark.text && mark.text->isEmpty();
}

} // namespace

QString Model::toolStatus(Tool tool) {
    switch (tool) {
    case Tool::crop:
        return u"Drag on the image to select an area. Return saves and copies."_s;
    case Tool::oval:
        return u"Drag to draw a red oval. Click its line to move or resize it."_s;
    case Tool::text:
        return u"Click to add red text. Click a text twice to edit it."_s;
    }
    return {};
}

Model::Model(Services services, QObject* parent)
    : QObject(parent)
    , m_status(toolStatus(Tool::crop))
    , m_services(std::move(services)) {
    clearDragCache();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Model::clearDragCache);
}

Model::~Model() = default;

// Setters: store, signal, then the hook.

void Model::setRecents(const QStringList& recents) {
    m_recents = recents;
    Q_EMIT recentsChanged();
}

void Model::setCurrent(const std::optional<QString>& current) {
    const std::optional<QString> old = m_current;
    m_current = current;
    Q_EMIT currentChanged();
    keepEdits(old);
    load();
}

void Model::setPreview(const std::optional<QImage>& preview) {
    m_preview = preview;
    Q_EMIT previewChanged();
}

void Model::setCrop(const std::optional<QRectF>& crop) {
    m_crop = crop;
    Q_EMIT cropChanged();
    showCrop();
    prepareDrag();
}

void Model::setSelection(const std::optional<QRectF>& selection) {
    m_selection = selection;
    Q_EMIT selectionChanged();
    prepareDrag();
}

void Model::setTurns(int turns) {
    m_turns = turns;
    Q_EMIT turnsChanged();
    prepareDrag();
}

void Model::setMarks(const QList<Mark>& marks) {
    m_marks = marks;
    Q_EMIT marksChanged();
    prepareDrag();
}

void Model::setPicked(const std::optional<QUuid>& picked) {
    m_picked = picked;
    Q_EMIT pickedChanged();
}

void Model::setEditing(const std::optional<QUuid>& editing) {
    const std::optional<QUuid> old = m_editing;
    m_editing = editing;
    Q_EMIT editingChanged();
    editingHook(old);
}

void Model::setTool(Tool tool) {
    m_tool = tool;
    Q_EMIT toolChanged();
    toolHook();
}

void Model::setEnhance(bool enhance) {
    m_enhance = enhance;
    Q_EMIT enhanceChanged();
    prepareDrag();
}

void Model::setJpeg(bool jpeg) {
    m_jpeg = jpeg;
    Q_EMIT jpegChanged();
    prepareDrag();
}

void Model::setMaxEdge(int maxEdge) {
    m_maxEdge = maxEdge;
    Q_EMIT maxEdgeChanged();
    prepareDrag();
}

void Model::setConverting(bool converting) {
    m_converting = converting;
    Q_EMIT convertingChanged();
}

void Model::setStatus(const QString& status) {
    m_status = status;
    Q_EMIT statusChanged();
}

void Model::setWaiting(bool waiting) {
    m_waiting = waiting;
    Q_EMIT waitingChanged();
}

// Loading.

void Model::keepEdits(const std::optional<QString>& old) {
    // Captures and pasted images live in the temporary folder and keep no edits.
    if (!old || isTemporary(*old))
        return;
    QList<Mark> kept = m_marks;
    kept.removeIf(isEmptyText);
    if (m_crop || m_turns != 0 || !kept.isEmpty())
        m_edits.insert(*old, EditRecord{m_crop, m_turns, kept});
    else
        m_edits.remove(*old);
}

void Model::load() {
    setSelection(std::nullopt);
    setMarks({});
    setPicked(std::nullopt);
    setEditing(std::nullopt);
    setTurns(0);
    const quint64 load = ++m_loads;
    m_full.reset();
    m_quick.reset();
    m_fullPending = false;
    if (!m_current) {
        setCrop(std::nullopt);
        return;
    }
    const QString path = *m_current;
    m_loadedChange = changed(path);
    try {
        m_pixels = probe(path).upright();
    } catch (const std::exception&) {
        m_pixels = QSize(0, 0);
    }
    // The header says whether there is anything to decode; the decode itself runs on a
    // decoder thread (a HEIC takes seconds, a 5K PNG half of one) and arrives later.
    if (!m_pixels.isEmpty()) {
        m_fullPending = true;
        offThread(
            this, [path] { return previewImage(path, 0, std::nullopt, previewEdge, previewEdge); },
            [this, load](const std::optional<QImage>& full) {
                if (load != m_loads)
                    return;
                m_fullPending = false;
                m_full = full;
                if (full && !full->isNull())
                    m_quick = full->width() > quickEdge || full->height() > quickEdge
                                  ? full->scaled(quickEdge, quickEdge, Qt::KeepAspectRatio,
                                                 Qt::FastTransformation)
                                  : *full;
                if (!m_crop && m_turns % 4 == 0) {
                    m_previewPending = false;
                    setPreview(m_full);
                    previewArrived();
                } else if (m_previewPending && !m_preview) {
                    setPreview(standIn(m_full, m_quick, m_crop, m_turns));
                }
            });
    }
    if (m_edits.contains(path)) {
        // A copy: the setters below run hooks that may touch the kept edits.
        const EditRecord record = m_edits.value(path);
        setTurns(record.turns);
        setMarks(record.marks);
        setCrop(record.crop);
    } else {
        setCrop(std::nullopt);
    }
    const OutputOptions options = freshOptions(path);
    setEnhance(options.enhance);
    setJpeg(options.jpeg);
    setMaxEdge(options.maxEdge);
}

void Model::showCrop() {
    const quint64 render = ++*m_renders;
    if (!m_current || (!m_crop && m_turns % 4 == 0)) {
        // The whole, unturned image is `full` itself, or arrives with it.
        m_previewPending = m_current && m_fullPending;
        setPreview(m_full);
        return;
    }
    if (m_pixels.isEmpty()) {
        m_previewPending = false;
        setPreview(m_full);
        return;
    }
    const QString path = *m_current;
    const std::optional<QRectF> crop = m_crop;
    const int turns = m_turns % 4;
    std::function<std::optional<QImage>()> work;
    if (!crop && m_full) {
        work = [full = *m_full, turns] { return std::optional(turnedImage(full, turns)); };
    } else {
        // A crop is cut from a decode of up to 6000 pixels, so that a small one stays sharp;
        // only the cut's pixels are decoded, and a large cut is kept to the uncropped
        // preview's size, which is already more than the screen shows.
        work = [path, crop, turns] {
            return previewImage(path, turns, crop, crop ? croppedPreviewEdge : previewEdge,
                                previewEdge);
        };
    }
    m_previewPending = true;
    setPreview(standIn(m_full, m_quick, crop, turns));
    offThread(
        this,
        [renders = m_renders, render, work = std::move(work)]() -> std::optional<QImage> {
            if (*renders != render)
                return std::nullopt;
            return work();
        },
        [this, render](const std::optional<QImage>& image) {
            if (render != *m_renders)
                return;
            m_previewPending = false;
            // A rendering that fails shows the whole image, as one without a crop would.
            setPreview(image ? image : m_full);
            previewArrived();
        });
}

// Derived values.

std::optional<QRectF> Model::cropToUse() const {
    if (!m_selection)
        return m_crop;
    return within(*m_selection, m_crop);
}

Edits Model::currentEdits() const {
    return {cropToUse(), m_turns, m_marks, m_enhance, m_maxEdge, m_jpeg};
}

QSizeF Model::wholeSize() const {
    const QSizeF size(m_pixels);
    return m_turns % 2 ? size.transposed() : size;
}

QRectF Model::shown() const {
    const QRectF c = m_crop.value_or(QRectF(0, 0, 1, 1));
    const QSizeF whole = wholeSize();
    return {c.x() * whole.width(), c.y() * whole.height(), std::max(1.0, c.width() * whole.width()),
            std::max(1.0, c.height() * whole.height())};
}

double Model::newLine() const {
    const QRectF s = shown();
    return std::max(2.0, 0.004 * std::max(s.width(), s.height()));
}

double Model::newFont() const {
    const QRectF s = shown();
    return std::max(10.0, 0.03 * std::max(s.width(), s.height()));
}

QString Model::cropSize() const {
    const QRectF r = cropToUse().value_or(QRectF(0, 0, 1, 1));
    const QSizeF whole = wholeSize();
    // std::llround rounds halves away from zero.
    return QString::number(std::llround(r.width() * whole.width())) + u" × "_s +
           QString::number(std::llround(r.height() * whole.height()));
}

// Crop and rotation.

void Model::applyCrop() {
    if (!m_selection)
        return;
    const std::optional<QRectF> crop = cropToUse();
    setSelection(std::nullopt);
    setCrop(crop);
    setStatus(u"Cropped to "_s + cropSize() + u" px. Esc brings back the whole image."_s);
}

void Model::cancelCrop() {
    if (m_editing)
        setEditing(std::nullopt);
    else if (m_picked)
        setPicked(std::nullopt);
    else if (m_selection)
        setSelection(std::nullopt);
    else if (m_crop)
        setCrop(std::nullopt);
}

void Model::rotate() {
    const QSizeF before = wholeSize();
    setEditing(std::nullopt);
    QList<Mark> marks;
    for (const Mark& mark : std::as_const(m_marks))
        marks.append(mark.turned(before));
    setMarks(marks);
    setSelection(turnedFraction(m_selection));
    setTurns((m_turns + 1) % 4);
    setCrop(turnedFraction(m_crop));
}

// Mark editing.

void Model::editingHook(const std::optional<QUuid>& old) {
    if (m_editing == old)
        return;
    QList<Mark> marks = m_marks;
    marks.removeIf([&](const Mark& m) { return isEmptyText(m) && m.id != m_editing; });
    setMarks(marks);
    // A picked text that was just dropped would make the next press on the canvas count as
    // ending a selection, so a click there would place nothing.
    if (m_picked && !mark(m_picked))
        setPicked(std::nullopt);
}

void Model::toolHook() {
    setEditing(std::nullopt);
    setPicked(std::nullopt);
    setStatus(toolStatus(m_tool));
}

std::optional<Mark> Model::mark(const std::optional<QUuid>& id) const {
    if (!id)
        return std::nullopt;
    const auto it =
        std::find_if(m_marks.cbegin(), m_marks.cend(), [&](const Mark& m) { return m.id == *id; });
    return it == m_marks.cend() ? std::nullopt : std::optional(*it);
}

bool Model::replaceMark(const Mark& mark) {
    QList<Mark> marks = m_marks;
    const auto it =
        std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.id == mark.id; });
    if (it == marks.end())
        return false;
    *it = mark;
    setMarks(marks);
    return true;
}

void Model::copyMark() {
    const std::optional<Mark> picked = mark(m_picked);
    if (!picked)
        return;
    m_copied = *picked;
    setStatus(u"Copied the mark. ⌘V pastes it."_s);
}

void Model::pasteMark() {
    if (!m_copied)
        return;
    Mark pasted = m_copied->copy();
    const QRectF area = shown();
    const double offset = 0.02 * std::max(area.width(), area.height());
    pasted.rect.translate(offset, offset);
    // QRectF::contains() calls nothing inside a rectangle of zero width, so compare edges.
    const QRectF box = pasted.box().normalized();
    if (box.left() < area.left() || box.top() < area.top() || box.right() > area.right() ||
        box.bottom() > area.bottom())
        pasted.rect.moveTopLeft(area.center() - QPointF(box.width() / 2, box.height() / 2));
    if (m_tool == Tool::crop)
        setTool(pasted.text ? Tool::text : Tool::oval);
    setMarks(m_marks + QList<Mark>{pasted});
    setPicked(pasted.id);
    m_copied = pasted;
}

void Model::remove(const std::optional<QUuid>& id) {
    QList<Mark> marks = m_marks;
    if (id)
        marks.removeIf([&](const Mark& m) { return m.id == *id; });
    setMarks(marks);
    if (m_picked == id)
        setPicked(std::nullopt);
    if (m_editing == id)
        setEditing(std::nullopt);
}
