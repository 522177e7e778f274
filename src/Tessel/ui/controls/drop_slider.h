#pragma once
// The drop-down slider beside numeric fields: the program uses the one the
// plug-ins' settings pages use, so that a number edit of either is a buddy
// of any slider (see QuorvelPages/page_controls.h).
#include "QuorvelPages/page_controls.h"
