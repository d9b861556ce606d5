#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The file operations the rest of the app leans on. Every failure is an Error whose text
// names the file and the system's reason.
namespace files {

/// Creates the folder `path` with any missing parents; an existing folder is no error.
void makeFolder(const QString& path);

/// Whether any entry (file, folder, even a dangling symbolic link) is at `path`.
[[nodiscard]] bool exists(const QString& path);

/// Writes `bytes` into `folder` under the first free name of `nameFor(1)`, `nameFor(2)`, …
/// and returns the new file's path. The bytes go to a hidden temporary file first and are then
/// moved into place without replacing anything, so a name is taken atomically, even between
/// processes, and a failed write leaves no partial file under a real name.
[[nodiscard]] QString writeNew(const QByteArray& bytes, const QString& folder,
                               const std::function<QString(int)>& nameFor);

} // namespace files
