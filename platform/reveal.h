#pragma once

#include <QString>

/// Shows the file at `path` selected in the user's file manager, through the freedesktop
/// FileManager1 D-Bus service; where no file manager answers, opens the folder holding it.
/// Returns at once and reports nothing.
void reveal(const QString& path);
