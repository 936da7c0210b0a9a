#pragma once

// velmora --script FILE [--port N | --device PATH] [--settings S]
// [--record OUT] [--junit OUT] [--timeout S]: runs a script without a
// display, on a QCoreApplication of its own, with the same port, sender and
// record as the window. What is received goes to standard output, notes and
// errors to standard error. Returns the exit status: 0 when the script
// passes, 1 when it fails or times out, 2 on an error in the script, with
// the port, or in the options.
int runScriptMode(int argc, char *argv[]);
