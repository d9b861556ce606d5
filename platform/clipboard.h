#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The general clipboard (QGuiApplication::clipboard(), selection "CLIPBOARD" on X11). Every
// function here needs a QGuiApplication and runs on the main thread.
namespace clipboard {

/// Makes the PNG bytes of a file that is not a PNG itself; empty when it cannot. Runs on a
/// worker thread, started when the file is put on the clipboard.
using PngOf = std::function<QByteArray()>;

/// Replaces the clipboard's content with one reference to the file at `path`, offered the ways
/// other programs look for it: `text/uri-list` and `x-special/gnome-copied-files` (file
/// managers, chat apps taking files), and the image itself for programs that only take pixels:
/// `image/png` (the file's own bytes, or else `png`'s, made on a worker meanwhile) plus
/// `image/jpeg` with the file's own bytes for a JPEG. Without `png`, a file that is not a PNG
/// is offered without image bytes. Nothing fails: what cannot be read is left out.
void putFile(const QString& path, PngOf png = {});

/// The file of the last putFile() while this process still owns the clipboard with it; none
/// once another program has taken the clipboard.
[[nodiscard]] std::optional<QString> ownedFile();

/// The local files the clipboard refers to, in its order; other URLs are left out.
[[nodiscard]] QStringList files();

/// Whether the clipboard offers an image, as a Qt image or as any `image/*` format.
[[nodiscard]] bool hasImage();

/// The clipboard's image, or nothing when it offers none that decodes.
[[nodiscard]] std::optional<QImage> image();

/// A number that changes whenever the clipboard's content changes. Changes are counted from
/// the first call on.
[[nodiscard]] quint64 changeCount();

} // namespace clipboard
