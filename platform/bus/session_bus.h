#pragma once
// Whether the user's session has a message bus, told without starting one. Where none
// exists, a D-Bus client (libdbus in Qt, GDBus in libsecret) would "autolaunch" a bus of
// its own, which outlives the program with what it activated (a keyring daemon).
namespace bus {

// True when DBUS_SESSION_BUS_ADDRESS names a bus, or, with it unset, $XDG_RUNTIME_DIR/bus
// is a socket of this user's.
bool SessionBusExists();

// Where no session bus exists, sets DBUS_SESSION_BUS_ADDRESS to one that every client
// refuses at once, so that nothing this program loads or starts launches a bus. Call at
// the start, before any other thread runs and before any D-Bus use.
void NeverAutolaunch();

}  // namespace bus
