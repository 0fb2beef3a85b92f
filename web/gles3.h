// OpenGL ES 3 in the browser: WebGL 2 through emscripten's GLES 3 header, in place of libepoxy.
// The two epoxy queries the engine asks are answered from the current context.
#pragma once

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cstdio>

/// 30 for "OpenGL ES 3.0 (WebGL 2.0)"; 0 with no context.
inline int epoxy_gl_version() {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

/// WebGL is always the embedded profile.
inline bool epoxy_is_desktop_gl() {
    return false;
}
