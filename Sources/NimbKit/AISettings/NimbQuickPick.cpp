#include "NimbQuickPick.h"

// The gadget has no code of its own; this file gives it its meta-object.
