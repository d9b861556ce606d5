#pragma once

/// The built-in check that the preparation pipeline works on this machine: prepares a
/// synthetic red and blue image four ways in a working folder in the temporary folder, reads
/// the files back and checks sizes and colours, then the quarter-turn of a mark and a crop
/// inside a crop. On success prints one line beginning "selftest" to standard output, removes
/// the working folder and returns 0; at the first failure prints which check failed to
/// standard error, leaves the folder for inspection and returns 1. Needs a GUI application
/// object (the offscreen platform serves) but no display.
[[nodiscard]] int selftest();
