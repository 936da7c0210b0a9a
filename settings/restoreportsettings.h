#pragma once

class FailureRecord;
class Prompts;
class SerialPort;
class SettingsStore;
struct TerminalOptions;

// Applies the port settings kept in the store's "Properties" section at
// start-up: "Settings", "CommPort", "Handshaking" and "Echo", in that order.
// What was wrong with the store's file goes into the restore's one message.
// load holds the failures of the start-up so far. After "Settings", and after
// "Handshaking", a recorded failure is reported once and ends the restore.
// The port is not opened.
void restorePortSettings(SerialPort &port, Prompts &prompts, TerminalOptions &options, FailureRecord &load,
                         SettingsStore &store);
