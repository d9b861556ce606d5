#pragma once

#include "mark.h"
#include "pipeline.h"
#include "services.h"
#include "tool.h"
#include "trashquestion.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CaptureWait;
class DragOut;
class FolderWatch;
class PreviewLoader;
struct RecentImages;

/// The one observable object of the application: the recent images, the image being edited
/// with its edits and preview, the output options and the status line.
///
/// Every published field has a getter, a setter and a change signal. A setter stores the
/// value, signals, and then runs the field's hook, on every assignment, equal values included.
/// Rectangles: `crop` in fractions of the turned image, `selection` in fractions of the area
/// the preview shows, marks and `shown` in pixels of the turned, uncropped image; all with
/// the origin at the top-left. Only the main thread touches a Model.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList recents READ recents WRITE setRecents NOTIFY recentsChanged)
    Q_PROPERTY(std::optional<QString> current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(std::optional<QImage> preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(std::optional<QRectF> crop READ crop WRITE setCrop NOTIFY cropChanged)
    Q_PROPERTY(
        std::optional<QRectF> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int turns READ turns WRITE setTurns NOTIFY turnsChanged)
    Q_PROPERTY(QList<Mark> marks READ marks WRITE setMarks NOTIFY marksChanged)
    Q_PROPERTY(std::optional<QUuid> picked READ picked WRITE setPicked NOTIFY pickedChanged)
    Q_PROPERTY(std::optional<QUuid> editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(Tool tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(bool enhance READ enhance WRITE setEnhance NOTIFY enhanceChanged)
    Q_PROPERTY(bool jpeg READ jpeg WRITE setJpeg NOTIFY jpegChanged)
    Q_PROPERTY(int maxEdge READ maxEdge WRITE setMaxEdge NOTIFY maxEdgeChanged)
    Q_PROPERTY(bool converting READ converting WRITE setConverting NOTIFY convertingChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool waiting READ waiting WRITE setWaiting NOTIFY waitingChanged)
    Q_PROPERTY(bool saving READ saving WRITE setSaving NOTIFY savingChanged)

public:
    /// What the model asks of the main window around a capture.
    enum class WindowRequest { hide, show, activate };
    Q_ENUM(WindowRequest)

    /// The status text each tool sets when it is chosen.
    [[nodiscard]] static QString toolStatus(Tool tool);

    /// Clears the drag-out folder now, and removes the folders that ended runs left behind.
    /// When the application quits it waits for a drag-out preparation still running and then
    /// removes every file of the run. Every desktop service, the clock included, comes from
    /// `services`.
    explicit Model(Services services, QObject* parent = nullptr);
    ~Model() override;

    [[nodiscard]] QStringList recents() const { return m_recents; }
    void setRecents(const QStringList& recents);

    [[nodiscard]] std::optional<QString> current() const { return m_current; }
    /// Keeps the edits of the image shown so far, then loads `current`.
    void setCurrent(const std::optional<QString>& current);

    /// Makes `path` current as a file opened from outside (the command line, another launch):
    /// it stays current through every refresh, new arrivals included, until another image is
    /// made current or the file is gone. It is not added to `recents`.
    void open(const QString& path);
    /// The file open() made current, while it still is.
    [[nodiscard]] std::optional<QString> opened() const { return m_opened; }

    /// Edits kept per source image; never pruned during a run.
    [[nodiscard]] const QHash<QString, EditRecord>& edits() const { return m_edits; }

    [[nodiscard]] std::optional<QImage> preview() const { return m_preview; }
    void setPreview(const std::optional<QImage>& preview);
    /// Whether the preview of the current crop and turns is still being decoded off the main
    /// thread. Meanwhile `preview` holds a stand-in cut from the loaded image, or none before
    /// that has arrived; the real one is assigned when it is ready.
    [[nodiscard]] bool previewPending() const;

    [[nodiscard]] std::optional<QRectF> crop() const { return m_crop; }
    /// Renders the preview, then restarts the drag-out preparation.
    void setCrop(const std::optional<QRectF>& crop);

    [[nodiscard]] std::optional<QRectF> selection() const { return m_selection; }
    void setSelection(const std::optional<QRectF>& selection);

    /// The current image decoded upright, at most 2400 pixels on its longer side; none until
    /// its decode, started by loading, is done.
    [[nodiscard]] std::optional<QImage> full() const;

    /// Pixel size of the current file, orientation applied, before the turns; 0 × 0 when it
    /// cannot be decoded.
    [[nodiscard]] QSize pixels() const { return m_pixels; }

    [[nodiscard]] int turns() const { return m_turns; }
    void setTurns(int turns);

    [[nodiscard]] QList<Mark> marks() const { return m_marks; }
    void setMarks(const QList<Mark>& marks);
    /// The mark with `id`, or none when no mark has it.
    [[nodiscard]] std::optional<Mark> mark(const std::optional<QUuid>& id) const;
    /// Writes `mark` over the mark with its id through setMarks(); false when no mark has it.
    bool replaceMark(const Mark& mark);

    [[nodiscard]] std::optional<QUuid> picked() const { return m_picked; }
    void setPicked(const std::optional<QUuid>& picked);

    [[nodiscard]] std::optional<QUuid> editing() const { return m_editing; }
    /// Drops the text marks left empty, except the one now typed into.
    void setEditing(const std::optional<QUuid>& editing);

    [[nodiscard]] Tool tool() const { return m_tool; }
    /// Ends typing, drops the mark selection and shows the tool's status text.
    void setTool(Tool tool);

    /// The mark copy buffer; survives image changes.
    [[nodiscard]] std::optional<Mark> copied() const { return m_copied; }

    [[nodiscard]] bool enhance() const { return m_enhance; }
    void setEnhance(bool enhance);

    [[nodiscard]] bool jpeg() const { return m_jpeg; }
    void setJpeg(bool jpeg);

    [[nodiscard]] int maxEdge() const { return m_maxEdge; }
    void setMaxEdge(int maxEdge);

    [[nodiscard]] bool converting() const { return m_converting; }
    void setConverting(bool converting);

    [[nodiscard]] QString status() const { return m_status; }
    void setStatus(const QString& status);

    [[nodiscard]] bool waiting() const { return m_waiting; }
    void setWaiting(bool waiting);

    /// Whether "Save and copy" is preparing and writing its file off the main thread.
    [[nodiscard]] bool saving() const { return m_saving; }
    void setSaving(bool saving);

    /// Change time of the current file when it was loaded.
    [[nodiscard]] std::optional<QDateTime> loadedChange() const { return m_loadedChange; }

    // Derived values, computed on every read.

    /// The crop that saving and drag-out use: the drawn frame mapped into the applied crop.
    [[nodiscard]] std::optional<QRectF> cropToUse() const;
    /// What saving and drag-out prepare the current image with: cropToUse() and the fields.
    [[nodiscard]] Edits currentEdits() const;
    /// `pixels` with width and height exchanged for odd turns.
    [[nodiscard]] QSizeF wholeSize() const;
    /// The pixel rectangle of the turned image the preview shows, at least 1 × 1.
    [[nodiscard]] QRectF shown() const;
    /// Line width of a new oval, in pixels of the turned image.
    [[nodiscard]] double newLine() const;
    /// Font size of a new text mark, in pixels of the turned image.
    [[nodiscard]] double newFont() const;
    /// "{w} × {h}": the crop to use in pixels of the turned image, halves rounded away from 0.
    [[nodiscard]] QString cropSize() const;

    // Crop and rotation.

    /// Makes the drawn frame the applied crop and says so in the status line.
    void applyCrop();
    /// Escape: ends typing, else drops the picked mark, else the frame, else the crop.
    void cancelCrop();
    /// Turns the image a quarter turn clockwise with its crop, frame and marks.
    void rotate();

    // Mark editing.

    /// Puts the picked mark into the copy buffer.
    void copyMark();
    /// Adds a copy of the buffered mark, a little further right and down, and picks it.
    void pasteMark();
    /// Removes the mark with `id` and clears `picked` and `editing` where they name it.
    void remove(const std::optional<QUuid>& id);

    // Folder watching and refresh (refresh.cpp).

    /// Re-reads the recent images, follows a new arrival or a vanished current file, reloads
    /// a current file changed on disk (keeping its edits), re-arms the folder watchers, and
    /// looks again half a second later while files are still being written.
    void refresh();
    /// refresh() with the folders read on a worker, so a large folder never holds up the
    /// window; the list follows once the scan is back. One scan at a time, and one more after
    /// it when asked meanwhile.
    void refreshOffThread();
    /// Watches each source folder for images added, completed, removed or renamed; each such
    /// event refreshes, reading the folders on a worker.
    void watch();
    /// The folders being watched now; a folder that could not be watched is not among them.
    [[nodiscard]] QStringList watchedFolders() const;

    // Drag-out files (dragout.cpp).

    /// Restarts the wait after which the drag-out file of the current edits is prepared in
    /// the background: once the edits have rested for 0.3 s and no preview is decoding.
    void prepareDrag();
    /// The file to drag out (or open elsewhere) for `url`, prepared with its edits, or none
    /// while it is not ready.
    [[nodiscard]] std::optional<QString> dragURL(const QString& url);
    /// Hands `done` the file a drag of `url` delivers, on the main thread and while `context`
    /// exists: at once when it is ready or needs no preparing, else once it has been prepared
    /// now, off the main thread and without the wait after edits. A screenshot that cannot be
    /// prepared is handed over as it is; for a photo that fails, `done` gets none.
    void dragWhenReady(const QString& url, const QObject* context,
                       const std::function<void(const std::optional<QString>&)>& done);
    /// Removes the drag-out folder with every prepared file in it.
    void clearDragCache();

    // Save, Trash and paste (output.cpp).

    /// "Save and copy": prepares the current image into the output folder off the main thread
    /// (`saving` meanwhile; a drag-out file already prepared with the same edits is written
    /// instead), then puts the file on the clipboard, says so and, when asked, moves the
    /// original to the Trash. Ignored while a save is under way.
    void save(bool trashOriginal);
    /// Moves the listed image `url` (none: the current one) to the Trash, asking the first
    /// time; the next image in the list takes the place of a trashed current one.
    void trash(const std::optional<QString>& url);
    /// Makes the clipboard's file reference, or else its image, the current image.
    void paste();
    /// The status line after a save: "Saved {name} ({kb} KB) and copied. …", with `bytes`, the
    /// prepared file's size, in whole kilobytes of 1024 bytes, truncated.
    [[nodiscard]] static QString savedStatus(const QString& name, qint64 bytes);

    // Capture (capture.cpp).

    /// Takes a screenshot of an area: directly with the capture command when `direct`, else
    /// through the desktop's Screenshot tool.
    void capture(bool direct);
    /// Runs the capture command hidden; its file at "capture.png" in the run's private folder
    /// becomes `current`, none says "Capture cancelled.".
    void captureDirect();
    /// Opens the Screenshot tool and polls every half second, for up to 60 seconds (15 once
    /// the tool has quit), for a new image in the source folders or on the clipboard.
    void captureWithAppleTool();
    /// Ends the wait; shows `message` in the status line, or activates the window without one.
    void endPoll(const std::optional<QString>& message);

    /// The services handed in at construction.
    [[nodiscard]] const Services& services() const { return m_services; }

    /// Who answers the question before the first move to the Trash; not owned. Without one,
    /// nothing is moved.
    void setTrashQuestion(TrashQuestion* question) { m_trashQuestion = question; }

Q_SIGNALS:
    void recentsChanged();
    void currentChanged();
    void previewChanged();
    void cropChanged();
    void selectionChanged();
    void turnsChanged();
    void marksChanged();
    void pickedChanged();
    void editingChanged();
    void toolChanged();
    void enhanceChanged();
    void jpegChanged();
    void maxEdgeChanged();
    void convertingChanged();
    void statusChanged();
    void waitingChanged();
    void savingChanged();
    /// The main window's part in a capture: hide before it, show or activate after it.
    void windowRequested(Model::WindowRequest request);

private:
    void keepEdits(const std::optional<QString>& old);
    void load();
    void editingHook(const std::optional<QUuid>& old);
    void toolHook();

    // Fields in the order the rest of the app knows them.
    QStringList m_recents;
    std::optional<QString> m_current;
    std::optional<QString> m_opened;
    QHash<QString, EditRecord> m_edits;
    std::optional<QImage> m_preview;
    std::optional<QRectF> m_crop;
    std::optional<QRectF> m_selection;
    QSize m_pixels{0, 0};
    int m_turns = 0;
    QList<Mark> m_marks;
    std::optional<QUuid> m_picked;
    std::optional<QUuid> m_editing;
    Tool m_tool = Tool::crop;
    std::optional<Mark> m_copied;
    bool m_enhance = false;
    bool m_jpeg = false;
    int m_maxEdge = 0;
    bool m_converting = false;
    QString m_status;
    std::optional<QDateTime> m_loadedChange;
    bool m_waiting = false;

    // Preview decoding.
    PreviewLoader* m_loader; ///< a child

    // Folder watching and refresh (refresh.cpp).
    /// The recent images of the source folders, by the model's clock.
    [[nodiscard]] RecentImages scan() const;
    /// The part of refresh() after the scan.
    void follow(const RecentImages& found);
    bool m_rechecking = false;         ///< a re-check is pending; at most one is
    bool m_scanning = false;           ///< refreshOffThread() is reading the folders
    bool m_rescan = false;             ///< a folder event came while it did
    FolderWatch* m_watchers = nullptr; ///< owned as a child; made by the first watch()
    QSet<QString> m_watched;           ///< the folders watch() last set up, watched or not

    // Drag-out files.
    /// The drag-out file prepared for `path` with `edits`, if it is there.
    [[nodiscard]] std::optional<QString> preparedDragFile(const QString& path,
                                                          const Edits& edits) const;
    DragOut* m_dragOut; ///< a child

    // Save, Trash and paste (output.cpp).
    struct Saved;
    /// The rest of a save, on the main thread, once its file is written or has failed.
    void saved(const QString& source, const Saved& outcome, bool trashOriginal);
    TrashQuestion* m_trashQuestion = nullptr;
    bool m_saving = false;

    Services m_services;

    // Capture (capture.cpp).
    CaptureWait* makeCaptureWait();
    CaptureWait* m_captureWait = makeCaptureWait(); ///< a child
};
