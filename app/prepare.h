#pragma once

#include <QStringList>

/// `larkspindle --prepare SOURCE [options]`: prepares SOURCE without a window and prints the
/// new file's path. `args` are the arguments after "--prepare". Returns the exit status; on
/// failure one line goes to standard error and nothing is left behind.
int runPrepare(const QStringList& args);
