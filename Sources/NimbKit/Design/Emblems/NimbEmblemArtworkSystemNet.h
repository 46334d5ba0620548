#pragma once
// The system-and-network emblem family (identities 49-81): one routine per
// application and a dispatcher that runs the routine of an identity of that
// range. Each routine takes a painter already mapped to canvas units and a
// tone, draws, and leaves the painter's state as it found it.
//
// Threading: stateless; a painter belongs to one thread.

#include "NimbAppIdentity.h"
#include "NimbEmblemCanvas.h"

namespace NimbEmblemArtworkSystemNet {

// Draws the emblem of an identity of indices 49-81 and returns true; for any
// other identity returns false without touching the painter.
bool draw(NimbAppIdentity app, QPainter &painter, const NimbEmblemTone &tone);

} // namespace NimbEmblemArtworkSystemNet
