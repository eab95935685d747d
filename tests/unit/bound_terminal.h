// A pseudo-terminal of the test's own, bound to the console, for tests that
// type at it; a failure to make one ends the (forked) test with code 3.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "console/console.h"

struct BoundTerminal {
  int Master;  // to type at
  int Slave;   // the console's
};

inline BoundTerminal BindTestTerminal() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(3);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) _exit(3);
  BindConsole(slave);
  return {master, slave};
}
