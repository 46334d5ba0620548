#pragma once
// The kit's QML module "NimbKit": the palette and glass tokens (NimbTheme),
// the text bridge (NimbQmlText), the brand mark and emblems, the glass
// components, the feedback button, the version badge and the versions-and-logs
// sheet. registerTypes() makes the module importable in an engine and installs
// the "emblem" and "nimbsymbol" image providers there.
//
// Threading: GUI thread.

class QQmlEngine;

namespace NimbKitQml {

// Registers the module's types once per process; with an engine, adds the
// module's import path and the "emblem" and "nimbsymbol" image providers to it.
void registerTypes(QQmlEngine *engine);

} // namespace NimbKitQml
