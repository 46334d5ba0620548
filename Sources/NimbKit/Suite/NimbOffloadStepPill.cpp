#include "NimbOffloadStepPill.h"

// The gadget's meta-object comes from this file's moc run.
