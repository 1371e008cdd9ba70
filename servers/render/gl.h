#pragma once

// OpenGL 3.3 core on the desktop; in the browser, WebGL 2, which is OpenGL ES 3.0. The renderer
// uses only what both have.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#endif
