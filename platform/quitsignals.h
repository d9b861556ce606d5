#pragma once

/// Makes SIGTERM, SIGINT and SIGHUP quit the application as its Quit command does: through
/// the event loop, so what runs at the end of a run (the clean-up of its private files) runs.
/// A second signal while quitting ends the process at once. Call once, with the application
/// object made.
void quitOnSignals();
