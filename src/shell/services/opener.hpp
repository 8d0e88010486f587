#pragma once
// The link-opening service ("shell"): open hands an address to the desktop's default handler for
// its scheme, without a shell, when the grant table's address pattern allows it. The same check
// guards every address that leaves the program for the desktop.

#include "shell/access.hpp"
