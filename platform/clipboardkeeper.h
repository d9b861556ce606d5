#pragma once

#include <QString>

// Keeping the clipboard's file reference after the program ends. On X11 the clipboard lives
// in its owner: when the owner quits, the content is gone, unless a clipboard manager takes a
// copy (the freedesktop.org CLIPBOARD_MANAGER / SAVE_TARGETS handover) or another process
// serves it. Main thread; needs a QGuiApplication.
namespace clipboard {

/// How the clipboard was kept at the end.
enum class Kept {
    nothing, ///< this process did not own a file reference, or the window system is not X11
    manager, ///< a clipboard manager took a copy
    keeper,  ///< a keeper process serves it now
    lost,    ///< neither answered in time
};

/// Hands the owned file reference on before the process ends, for a call at quit while events
/// can still be processed: to the clipboard manager when one runs and takes it, else to a
/// keeper process started as `program --keep-clipboard FILE`, detached from this one. Waits
/// for either at most a few seconds, with the event loop running.
Kept keepAfterExit(const QString& program);

/// The keeper process: puts the file at `path` on the clipboard the way putFile() does, if
/// the clipboard still refers to it, and serves it until another program takes the clipboard
/// or an hour has passed. Opens no window; holds no file open. Returns the exit status.
int keep(const QString& path);

} // namespace clipboard
