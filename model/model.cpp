/*
 * Holds the editing state of the current image and passes its changes on to the preview and the
 * drag-out files. The preview loader and the drag cache keep no edits to look up here; they read
 * the state back through callbacks. Selecting an image stores the old one's edits, clears the
 * state and fills it again from kept or fresh edits. The crop is a fraction of the whole image as
 * turned now, while marks are in its pixels, so a rotation has to convert both.
 */
#include "model.h"

#include "dragout.h"
#include "error.h"
#include "files.h"
#include "freshedits.h"
#include "imagefile.h"
#include "locations.h"
#include "pipeline.h"
#include "previewloader.h"
#include "recent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The leading :: names the global function for a plain rectangle, not this overload; none stays
// none.
std::optional<QRectF> turnedFraction(const std::optional<QRectF>& r) {
    return r ? std::optional(::turnedFraction(*r)) : std::nullopt;
}

// A mark without text, such as an oval, does not count as an empty text.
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
    // The callbacks use m_loader, which is created further down, so nothing may call busy() before
    // the constructor has set it. Both objects must exist before the first edit setter runs, as
    // the setters call them unchecked.
    DragOut::Source source;
    source.current = [this]() -> std::optional<std::pair<QString, Edits>> {
        if (!m_current)
            return std::nullopt;
        return std::pair(*m_current, currentEdits());
    };
    source.listed = [this](const QString& path) { return m_recents.contains(path); };
    source.busy = [this] { return m_loader->pending(); };
    m_dragOut = new DragOut(m_services.clock, std::move(source), this);
    PreviewLoader::Source shown;
    shown.crop = [this] { return m_crop; };
    shown.turns = [this] { return m_turns; };
    shown.showing = [this] { return m_preview.has_value(); };
    m_loader = new PreviewLoader(std::move(shown), this);
    connect(m_loader, &PreviewLoader::show, this, &Model::setPreview);
    connect(m_loader, &PreviewLoader::arrived, m_dragOut, &DragOut::resume);
    connect(m_dragOut, &DragOut::convertingChanged, this,
            [this] { setConverting(m_dragOut->converting()); });
    removeEndedRuns();
    clearDragCache();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // finish() comes first because it waits for a preparation under way, so that none is still
        // writing when the run's folder is removed.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            m_dragOut->finish();
            removeRunDir();
        });
    }
}

Model::~Model() = default;

// Setters: store, signal, then the hook.

void Model::setRecents(const QStringList& recents) {
    // Drag files of images that left the list stay until the next prune(), which asks m_recents
    // through listed().
    m_recents = recents;
    Q_EMIT recentsChanged();
}

void Model::setCurrent(const std::optional<QString>& current) {
    const std::optional<QString> old = m_current;
    m_current = current;
    // Survives only when open() has just stored this same path.
    if (m_opened != current)
        m_opened.reset();
    Q_EMIT currentChanged();
    // Must come before load(): the crop, turns and marks still belong to the old image here, and
    // load() clears them. Setting the same path again therefore brings them back, unless the image
    // is temporary.
    keepEdits(old);
    load();
}

void Model::setSaving(bool saving) {
    m_saving = saving;
    Q_EMIT savingChanged();
}

void Model::open(const QString& path) {
    // Stored first, since setCurrent() drops an opened path that differs from the new current one.
    m_opened = path;
    setCurrent(path);
}

void Model::setPreview(const std::optional<QImage>& preview) {
    m_preview = preview;
    Q_EMIT previewChanged();
}

void Model::setCrop(const std::optional<QRectF>& crop) {
    m_crop = crop;
    Q_EMIT cropChanged();
    // Of the edit setters only this one renders, so a caller that changes the turns as well sets
    // them before the crop.
    m_loader->render();
    prepareDrag();
}

void Model::setSelection(const std::optional<QRectF>& selection) {
    m_selection = selection;
    Q_EMIT selectionChanged();
    // An unapplied selection already counts as the crop of a drag, through cropToUse().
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
    // The selection, enhance, JPEG and size settings are not kept. With no crop, turn or non-empty
    // mark left, the old record is removed, so the next load starts fresh.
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
    if (!m_current) {
        m_loader->load(std::nullopt, m_pixels);
        setCrop(std::nullopt);
        return;
    }
    const QString path = *m_current;
    // Read before the file is probed, so a rewrite during the load does not pass for the version
    // noted here.
    m_loadedChange = changed(path);
    bool shrinks = true;
    // A file that cannot be probed still goes to the loader, with a size of 0 × 0; shown() then
    // gives an area of 1 × 1.
    try {
        const SourceInfo info = probe(path);
        m_pixels = info.upright();
        shrinks = info.jpeg;
    } catch (const std::exception&) {
        m_pixels = QSize(0, 0);
    }
    // The loader gets the new image before setCrop() below asks it to render.
    m_loader->load(path, m_pixels, shrinks);
    if (m_edits.contains(path)) {
        // A copy: the setters below run hooks that may touch the kept edits.
        const EditRecord record = m_edits.value(path);
        setTurns(record.turns);
        setMarks(record.marks);
        setCrop(record.crop);
    } else {
        setCrop(std::nullopt);
    }
    // These three start from the defaults even when the image has kept edits.
    const Edits fresh = freshEdits(path);
    setEnhance(fresh.enhance);
    setJpeg(fresh.jpeg);
    setMaxEdge(fresh.maxEdge);
}

bool Model::previewPending() const {
    return m_loader->pending();
}

std::optional<QImage> Model::full() const {
    return m_loader->full();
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

// m_pixels is the size before any turns: 4000 × 3000 becomes 3000 × 4000 after one or three turns
// and stays as it is after two.
QSizeF Model::wholeSize() const {
    const QSizeF size(m_pixels);
    return m_turns % 2 ? size.transposed() : size;
}

// The visible part in pixels: a crop of x 0.25, y 0, width 0.5 and height 1 in 4000 × 3000 gives x
// 1000, y 0 and 2000 × 3000. Sides are at least 1.
QRectF Model::shown() const {
    const QRectF c = m_crop.value_or(QRectF(0, 0, 1, 1));
    const QSizeF whole = wholeSize();
    return {c.x() * whole.width(), c.y() * whole.height(), std::max(1.0, c.width() * whole.width()),
            std::max(1.0, c.height() * whole.height())};
}

// Scales with the longer visible side: 3000 px gives a line of 12, and below 500 px it stays at 2.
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
    // Worked out before the selection is cleared, as cropToUse() would then return the old crop.
    const std::optional<QRectF> crop = cropToUse();
    setSelection(std::nullopt);
    setCrop(crop);
    setStatus(u"Cropped to "_s + cropSize() + u" px. Esc brings back the whole image."_s);
}

// Each call undoes one level: with a mark picked and a crop set, the first call only unpicks the
// mark and the second removes the crop.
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
    // Taken before the turn, because the marks' pixels refer to the image as it stands now.
    const QSizeF before = wholeSize();
    setEditing(std::nullopt);
    QList<Mark> marks;
    for (const Mark& mark : std::as_const(m_marks))
        marks.append(mark.turned(before));
    setMarks(marks);
    setSelection(turnedFraction(m_selection));
    setTurns((m_turns + 1) % 4);
    // Set last, so the render it asks for finds the new turns.
    setCrop(turnedFraction(m_crop));
}

// Mark editing.

void Model::editingHook(const std::optional<QUuid>& old) {
    if (m_editing == old)
        return;
    QList<Mark> marks = m_marks;
    // With no text being edited, m_editing is none and differs from any id, so all empty texts go.
    marks.removeIf([&](const Mark& m) { return isEmptyText(m) && m.id != m_editing; });
    setMarks(marks);
    // A picked text that was just dropped would make the next press on the canvas count as
    // ending a selection, so a click there would place nothing.
    if (m_picked && !mark(m_picked))
        setPicked(std::nullopt);
}

// Runs even when the same tool is set again, and replaces the status text.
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

// Changes a copy and hands it to setMarks(), so the signal and the drag preparation follow. False
// means that no mark has this id, and nothing changed.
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
    // Held by value and not cleared by load(), so a mark can be pasted after its original is
    // removed or into another image.
    m_copied = *picked;
    setStatus(u"Copied the mark. Ctrl+V pastes it."_s);
}

void Model::pasteMark() {
    if (!m_copied)
        return;
    Mark pasted = m_copied->copy();
    const QRectF area = shown();
    // Two percent of the longer visible side, so 60 px for 2000 × 3000.
    const double offset = 0.02 * std::max(area.width(), area.height());
    pasted.rect.translate(offset, offset);
    // QRectF::contains() calls nothing inside a rectangle of zero width, so compare edges.
    const QRectF box = pasted.box().normalized();
    if (box.left() < area.left() || box.top() < area.top() || box.right() > area.right() ||
        box.bottom() > area.bottom())
        pasted.rect.moveTopLeft(area.center() - QPointF(box.width() / 2, box.height() / 2));
    // Comes before setPicked(), because toolHook() would unpick the new mark.
    if (m_tool == Tool::crop)
        setTool(pasted.text ? Tool::text : Tool::oval);
    setMarks(m_marks + QList<Mark>{pasted});
    setPicked(pasted.id);
    // The next paste starts from this one, so repeated pastes step on by the offset instead of
    // stacking.
    m_copied = pasted;
}

// With no id the marks stay the same, but marksChanged() is still emitted and the drag wait
// restarts.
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

// Drag-out files.

void Model::prepareDrag() {
    // Cheap to call repeatedly, as load() does: restarts only move the end of one wait. Edits at 0
    // and 200 ms lead to one preparation at 500 ms.
    m_dragOut->restart();
}

// `url` is used as a source path. The call can block while a PNG is prepared on this thread.
std::optional<QString> Model::dragURL(const QString& url) {
    return m_dragOut->file(url);
}

// `done` may run before this returns, when the file is ready or needs no preparing.
void Model::dragWhenReady(const QString& url, const QObject* context,
                          const std::function<void(const std::optional<QString>&)>& done) {
    m_dragOut->whenReady(url, context, done);
}

std::optional<QString> Model::preparedDragFile(const QString& path, const Edits& edits) const {
    return m_dragOut->ready(path, edits);
}

// The current image is not queued again here; its background preparation waits for the next
// restart().
void Model::clearDragCache() {
    m_dragOut->clear();
}
