#pragma once

// What the time column at the left of a pane shows.
enum class TimestampFormat { Off, TimeOfDay, SinceConnect, SincePreviousLine };

// The program-wide options that one part sets and others read. The start-up
// owns the one value and hands it to the parts by reference.
struct TerminalOptions
{
    // Whether a key typed while the port is closed stays in the left pane.
    // Set by the port properties, read by key handling.
    bool echoEnabled = false;

    // Whether the panes are kept level, a reply beside the command that
    // caused it. Off, each pane flows on its own, as an echoing device (a
    // serial console) reads best. Set by the RS232 menu, read by the panes.
    bool levelPanes = true;

    // Whether a port whose device went away opens again by itself when the
    // device is back. Set by the Port menu, read by the port connection.
    bool reconnect = false;

    // Whether the display mode selector shows HEX: the form the panes show
    // text in from now on. Set as the selector changes, before the switch of
    // mode runs; read by the panes at every call.
    bool hexSelected = false;

    // "Delete Line Feeds" and "Append CR with Linefeeds": what the receive
    // path does to every block. Set by the RS232 menu.
    bool deleteLineFeeds = false;
    bool appendLineFeeds = false;

    // "Turn Off Break/Frame Msg": a break or a framing error reports nothing.
    // Set by the RS232 menu, read by the line-event handling.
    bool breakFrameMessagesOff = false;

    // "ANSI Colours": escape sequences in received text are read into the
    // colours of the right pane's text instead of being shown. Set by the
    // View menu, read by the receive path at every block.
    bool ansiColours = false;

    // "UTF-8": the panes read their text as UTF-8, a character of several
    // bytes in its own one or two columns, and typed keys send UTF-8. Off,
    // one character per byte. Set by the View menu, read by the panes and
    // the receive path.
    bool utf8 = false;

    // "Timestamps": the time column at the left of each pane. Set by the
    // View menu, read by the panes.
    TimestampFormat timestamps = TimestampFormat::Off;

    // "HEX Frames": the quiet that starts a new HEX row, as the choice of the
    // menu: 0 Off, 1, 2 and 3 a gap of 1.5, 3.5 and 10 character times. Set
    // by the View menu.
    int hexFrames = 0;
};
