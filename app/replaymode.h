#pragma once

// velmora --replay RECORD --pty LINK: serves the device of a recorded
// session on a pseudo-terminal, prints the link's path and runs until a
// termination signal. Needs no display: it runs on a QCoreApplication of
// its own. Returns the exit status: 0 when stopped, 2 when the record or
// the pseudo-terminal cannot be used.
int runReplayMode(int argc, char *argv[]);
