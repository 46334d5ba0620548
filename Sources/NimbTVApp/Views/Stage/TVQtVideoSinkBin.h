#pragma once
// TVQtVideoSinkBin: the video sink a slot's pipeline draws into a Qt Quick
// item with: qml6glsink inside a glsinkbin. Where the window's GL rasterises
// in software (llvmpipe and the like), the colour conversion moves in front
// of the upload, to videoconvert: a 720p picture converted from YUV to RGBA
// in a GL shader costs a software rasteriser most of a core, videoconvert a
// few percent of one. With a GPU the bin stays as it is: the GPU converts
// for free.
//
// Threading: noteWindow() on the GUI thread (the renderer is read on the
// window's render thread); the rest on any thread. Ownership: make() and
// forOutput() return new full references. Errors: make() gives nullptr when
// an element is missing; an unknown renderer counts as a GPU.

#include <QByteArray>

typedef struct _GstElement GstElement;
class QQuickWindow;

namespace TVQtVideoSinkBin {

// Reads, once per process, which GL renderer `window` draws with: when its
// scene graph starts, or at once on its render thread when it has.
void noteWindow(QQuickWindow *window);
// Whether the renderer read so far rasterises in software (false until read).
bool rendersInSoftware();
// Whether a GL_RENDERER string names a software rasteriser.
bool isSoftwareRenderer(const QByteArray &renderer);

// A new glsinkbin around a new qml6glsink, as the output wants it now (see
// forOutput). `glSink` gets the qml6glsink (borrowed: the bin holds it).
GstElement *make(GstElement **glSink);
// `glSinkBin` (its reference taken) as the output wants it now: itself, or,
// on a software rasteriser, inside a bin that converts to RGBA first.
GstElement *forOutput(GstElement *glSinkBin);

} // namespace TVQtVideoSinkBin
