#pragma once
// The process entry point of nimbtv, kept in the library so the executable is
// one line: options, single instance, the application object, the delegate,
// the menu controller, the termination signals, then the event loop.
//
//   --version  prints "NimbTV v<short> (<build>)" and exits 0 without a display
//   --help     prints the usage and exits 0
//   documents / nimbtv: links: opened here, or forwarded to the running
//   instance, in which case this process exits 0 at once.
//
// Threading: main thread. Errors: returns the process exit code.

namespace NimbTVMain {
int main(int argc, char *argv[]);
}
