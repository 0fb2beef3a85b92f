// GlRenderer: the frame plan drawn with OpenGL ES 3.0 / GLSL ES 3.00 (what phones have).
//
// Passes, in order: shadow depth (optional, first light only), opaque meshes front to back by
// batch, sky (a full-screen triangle at the far plane, drawn after opaque geometry so covered
// pixels are never shaded), transparent meshes, lines, UI. Everything the shaders need per draw
// comes through instance attributes, so a batch is one glDrawElementsInstanced whatever the
// colours of its members. Lighting is Lambert with ambient, per pixel, plus linear fog; colours
// are used as given (no sRGB conversion), which is what the game's content is authored for.
//
// The renderer never creates a context; it checks that one is current (EGL or GLX, looked up in
// the process so no GL library is forced in) and needs it current until it is destroyed.
#ifdef __EMSCRIPTEN__
#include "web/gles3.h"
#else
#include <dlfcn.h>
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/core.h"
#include "engine/core/file.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {

using namespace render_detail;

namespace {

// Attribute slots shared by the mesh programs and every mesh VAO.
enum : GLuint {
    // The mesh shaders repeat these numbers by hand in their layout(location = n) lines, and
    // create_mesh() and bind_instances() use them for the VAO, so a slot changed here must change
    // in mesh_vs and depth_vs too.
    a_position = 0,
    a_normal = 1,
    a_uv = 2,
    a_colour = 3,
    // A matrix takes one slot per column, so the world matrix fills four and the normal matrix
    // three. The slots from i_world to i_emissive must stay contiguous: the loops that enable,
    // disable and set divisors run over that whole range.
    i_world = 4,   // 4..7
    i_normal = 8,  // 8..10
    i_colour = 11,
    i_emissive = 12,
};

struct GpuVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::uint8_t colour[4];
};
// Three, three and two floats make 32 bytes, plus 4 colour bytes: 36. The assert stops the build
// if padding ever creeps in and makes every vertex larger.
static_assert(sizeof(GpuVertex) == 36);

// One source gives four programs. link() puts the #version line and the SHADOWS and INSTANCED
// defines in front, so the text must not carry its own #version. The WORLD, NORMAL, COLOUR and
// EMISSIVE macros hide whether the per-draw values come from attributes or uniforms, which keeps
// main() identical for both. The emissive value is flat because its w is a flag and must not be
// interpolated.
const char* mesh_vs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_colour;
#ifdef INSTANCED
layout(location = 4) in vec4 i_world0;
layout(location = 5) in vec4 i_world1;
layout(location = 6) in vec4 i_world2;
layout(location = 7) in vec4 i_world3;
layout(location = 8) in vec3 i_normal0;
layout(location = 9) in vec3 i_normal1;
layout(location = 10) in vec3 i_normal2;
layout(location = 11) in vec4 i_colour;
layout(location = 12) in vec4 i_emissive;
#define WORLD mat4(i_world0, i_world1, i_world2, i_world3)
#define NORMAL mat3(i_normal0, i_normal1, i_normal2)
#define COLOUR i_colour
#define EMISSIVE i_emissive
#else
uniform mat4 u_world;
uniform mat3 u_normal_matrix;
uniform vec4 u_colour;
uniform vec4 u_emissive;
#define WORLD u_world
#define NORMAL u_normal_matrix
#define COLOUR u_colour
#define EMISSIVE u_emissive
#endif
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_colour;
flat out vec4 v_emissive;
#ifdef SHADOWS
uniform mat4 u_light_view_projection;
out vec4 v_shadow;
#endif
void main() {
    vec4 world = WORLD * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = NORMAL * a_normal;
    v_uv = a_uv;
    v_colour = COLOUR * a_colour;
    v_emissive = EMISSIVE;
#ifdef SHADOWS
    v_shadow = u_light_view_projection * world;
#endif
    gl_Position = u_view_projection * world;
}
)";

// An emissive w of 0.5 or more skips lighting and shows the plain colour, though emission and fog
// still apply. u_fog holds start, 1/(end - start) and an on flag: with start 20 and end 120, a
// point 70 away gets (70 - 20) * 0.01 = 0.5, half fog. Points outside the shadow map count as lit.
// With a strength of 0.75, a fully shadowed point keeps 0.25 of the first light; the second light
// casts no shadow.
const char* mesh_fs = R"(
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_colour;
flat in vec4 v_emissive;
uniform sampler2D u_texture;
uniform vec3 u_light_dir0;
uniform vec3 u_light_dir1;
uniform vec3 u_light_colour0;
uniform vec3 u_light_colour1;
uniform vec3 u_ambient;
uniform vec3 u_camera;
uniform vec4 u_fog;
uniform vec3 u_fog_colour;
#ifdef SHADOWS
uniform highp sampler2DShadow u_shadow_map;
uniform vec4 u_shadow;
in vec4 v_shadow;
float sun_visibility() {
    vec3 p = v_shadow.xyz / v_shadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float ref = p.z - u_shadow.y;
    float lit;
    if (u_shadow.w > 1.5) {
        float t = u_shadow.z * 0.75;
        lit = 0.25 * (texture(u_shadow_map, vec3(p.xy + vec2(-t, -t), ref)) +
                      texture(u_shadow_map, vec3(p.xy + vec2(t, -t), ref)) +
                      texture(u_shadow_map, vec3(p.xy + vec2(-t, t), ref)) +
                      texture(u_shadow_map, vec3(p.xy + vec2(t, t), ref)));
    } else {
        lit = texture(u_shadow_map, vec3(p.xy, ref));
    }
    return mix(1.0, lit, u_shadow.x);
}
#endif
out vec4 o_colour;
void main() {
    vec4 base = v_colour * texture(u_texture, v_uv);
    vec3 colour = base.rgb;
    if (v_emissive.w < 0.5) {
        vec3 n = normalize(v_normal);
        float sun = 1.0;
#ifdef SHADOWS
        sun = sun_visibility();
#endif
        vec3 light = u_ambient + u_light_colour0 * max(dot(n, u_light_dir0), 0.0) * sun +
                     u_light_colour1 * max(dot(n, u_light_dir1), 0.0);
        colour *= light;
    }
    colour += v_emissive.rgb;
    if (u_fog.z > 0.5) {
        float f = clamp((distance(v_world, u_camera) - u_fog.x) * u_fog.y, 0.0, 1.0);
        colour = mix(colour, u_fog_colour, f);
    }
    o_colour = vec4(colour, base.a);
}
)";

// Uses the same locations as mesh_vs for the position and the world matrix, so the shadow pass can
// draw with the mesh VAOs as they are. The other attributes are simply not read.
const char* depth_vs = R"(
layout(location = 0) in vec3 a_position;
#ifdef INSTANCED
layout(location = 4) in vec4 i_world0;
layout(location = 5) in vec4 i_world1;
layout(location = 6) in vec4 i_world2;
layout(location = 7) in vec4 i_world3;
#define WORLD mat4(i_world0, i_world1, i_world2, i_world3)
#else
uniform mat4 u_world;
#define WORLD u_world
#endif
uniform mat4 u_light_view_projection;
void main() {
    gl_Position = u_light_view_projection * WORLD * vec4(a_position, 1.0);
}
)";

// Depth is written without any help from the shader, but an OpenGL ES program does not link
// without a fragment stage, so an empty one is supplied.
const char* depth_fs = R"(
precision mediump float;
void main() {}
)";

// The view ray is linear across the screen before normalising, so the vertex shader computes it
// and the fragment shader only normalises: the sky covers most pixels, keep it cheap.
const char* sky_vs = R"(
uniform mat4 u_inverse_rotation_projection;
out vec3 v_ray;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 r = u_inverse_rotation_projection * vec4(p, 1.0, 1.0);
    v_ray = r.xyz / r.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The square root makes the blend leave the horizon colour quickly: at up = 0.25 it is already
// halfway to the top colour. Rays that point below the horizon are clamped to 0 and show the pure
// horizon colour.
const char* sky_fs = R"(
precision mediump float;
in highp vec3 v_ray;
uniform vec3 u_top;
uniform vec3 u_horizon;
out vec4 o_colour;
void main() {
    float up = clamp(normalize(v_ray).y, 0.0, 1.0);
    o_colour = vec4(mix(u_horizon, u_top, sqrt(up)), 1.0);
}
)";

// The scaled-down 3D view stretched over the whole target, filtered.
const char* present_vs = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is set to 1 whatever the scene texture holds, so the copied view is opaque.
const char* present_fs = R"(
precision mediump float;
in vec2 v_uv;
uniform sampler2D u_scene;
out vec4 o_colour;
void main() {
    o_colour = vec4(texture(u_scene, v_uv).rgb, 1.0);
}
)";

// Positions arrive already in clip space, so this program has no uniforms and render() only has to
// select it and supply the vertices.
const char* line_vs = R"(
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec4 a_colour;
out vec4 v_colour;
void main() {
    v_colour = a_colour;
    gl_Position = a_clip;
}
)";

const char* line_fs = R"(
precision mediump float;
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// Turns pixels into clip space: on a target 1280 wide, x = 320 gives 320 / 1280 * 2 - 1 = -0.5.
// The y axis is not flipped, so UI coordinates start at the bottom-left corner.
const char* ui_vs = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in float a_mode;
uniform vec2 u_target;
out vec2 v_uv;
out vec4 v_colour;
out float v_mode;
void main() {
    v_uv = a_uv;
    v_colour = a_colour;
    v_mode = a_mode;
    gl_Position = vec4(a_position / u_target * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Mode 0 gives the image times the vertex colour; mode 1 gives white with the font's coverage as
// alpha, times the same colour. As the choice is a vertex attribute, pictures and text can share
// one draw call.
const char* ui_fs = R"(
precision mediump float;
in vec2 v_uv;
in vec4 v_colour;
in float v_mode;
uniform sampler2D u_image;
uniform sampler2D u_font;
out vec4 o_colour;
void main() {
    // Both are sampled every time: texture lookups in divergent branches lose their mip level.
    vec4 image = texture(u_image, v_uv);
    float coverage = texture(u_font, v_uv).r;
    o_colour = mix(image, vec4(1.0, 1.0, 1.0, coverage), v_mode) * v_colour;
}
)";

// Returns 0 after logging the driver's message. On success the caller owns the shader object and
// must delete it, which link() does once the program is linked.
GLuint compile(GLenum type, const std::string& source, const char* name) {
    const GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetShaderInfoLog(s, sizeof info - 1, nullptr, info);
        log_error(std::string("GlRenderer::create: the ") + name +
                  (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader does not compile: " + info);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Program cache. Compiling and linking every program costs a noticeable part of a start on a
// software rasteriser, so where the driver can hand linked programs back (program binary
// formats > 0) each one is kept in "<folder>/<source hash>.bin" for the next run. A file says
// which driver made it (vendor, renderer, version) and the hash of its sources, and carries a
// checksum of its payload; anything that does not match, or that the driver refuses, is ignored
// and the program is built from source and written again.

constexpr std::uint32_t cache_magic = 0x42505044u;  // "DPPB"
// Raise this when the layout of Header changes. load() copies the file's first bytes straight into
// that struct, and the version comparison is what dismisses files written with the earlier layout.
constexpr std::uint32_t cache_version = 1;
// 16 << 20 is 16,777,216 bytes. It bounds both the program binary that store() will fetch and the
// file that load() will read into memory.
constexpr std::size_t max_cache_bytes = std::size_t(16) << 20;

// Lives only for the duration of GlRenderer::create(), which fills in the folder and driver and
// hands it to each link(). A failure in here is never fatal: the worst outcome is a program built
// from source.
struct ProgramCache {
    std::filesystem::path folder;  ///< empty: no caching
    std::uint64_t driver = 0;      ///< hash of vendor, renderer and version
    int built = 0, loaded = 0;     ///< programs of this renderer from source and from the cache

    // Written and read back as raw bytes in the machine's own byte order. The fields are ordered
    // so that nothing is padded: 8 bytes, then three of 8, then 8 again, 40 in all.
    struct Header {
        std::uint32_t magic, version;
        std::uint64_t driver, source, checksum;
        std::uint32_t format, length;
    };

    // The hash is padded to 16 hex digits, so 0xab becomes "00000000000000ab.bin". That is 20
    // characters and a terminator, which fits the 32-byte buffer.
    std::filesystem::path path_of(std::uint64_t source) const {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(source));
        return folder / name;
    }

    /// A linked program from the cache, or 0 when there is none that this driver takes.
    GLuint load(std::uint64_t source, const char* name) {
        if (folder.empty()) return 0;
        const std::filesystem::path path = path_of(source);
        std::error_code ec;
        // symlink_status() looks at the name itself and not at what a link points to. A dangling
        // link therefore counts as present and gets the warning below, while a name that does not
        // exist, as on a first run, stays silent.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return 0;  // not cached yet
        std::string why;
        const std::optional<std::string> bytes = read_regular_file(path.string(), max_cache_bytes, &why);
        Header h{};
        if (!bytes) {
            log_warning("GlRenderer: program cache file " + path.string() + " " + why + "; ignored");
            return 0;
        }
        // A file shorter than the header leaves h zeroed and the payload empty. The size test that
        // opens the condition below then rejects it before any field is looked at.
        if (bytes->size() >= sizeof h) std::memcpy(&h, bytes->data(), sizeof h);
        const std::string_view payload =
            bytes->size() >= sizeof h ? std::string_view(*bytes).substr(sizeof h) : std::string_view();
        // The cheap comparisons come first; the checksum, which has to walk the whole payload, is
        // computed only when everything else agrees. The length test also catches a file that was
        // cut short or has bytes added at its end.
        if (bytes->size() < sizeof h || h.magic != cache_magic || h.version != cache_version ||
            h.driver != driver || h.source != source || h.length != payload.size() ||
            h.checksum != fnv1a(payload)) {
            log_warning("GlRenderer: program cache file " + path.string() +
                        " is damaged or from another driver; rebuilding the " + name + " program");
            return 0;
        }
        const GLuint p = glCreateProgram();
        // A driver may still refuse bytes that passed all the checks, for instance because it no
        // longer accepts the format. The link status is the answer that counts, and a refused
        // program object is deleted so that link() can start afresh.
        glProgramBinary(p, h.format, payload.data(), static_cast<GLsizei>(payload.size()));
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            log_warning("GlRenderer: the driver refuses the cached " + std::string(name) +
                        " program; rebuilding it");
            glDeleteProgram(p);
            return 0;
        }
        ++loaded;
        return p;
    }

    // Called by link() with a program that has just linked successfully. Every way out of here
    // leaves that program usable; giving up only means that the next start builds it again.
    void store(std::uint64_t source, GLuint program) {
        if (folder.empty()) return;
        GLint length = 0;
        glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
        if (length <= 0 || static_cast<std::size_t>(length) > max_cache_bytes) return;
        std::string payload(static_cast<std::size_t>(length), '\0');
        GLenum format = 0;
        GLsizei written = 0;
        glGetProgramBinary(program, length, &written, &format, payload.data());
        if (written <= 0) return;
        // The driver may write fewer bytes than it announced. Trimming first makes the checksum
        // and the stored length cover exactly what load() will later see as the payload.
        payload.resize(static_cast<std::size_t>(written));
        const Header h{cache_magic,
                       cache_version,
                       driver,
                       source,
                       fnv1a(payload),
                       format,
                       static_cast<std::uint32_t>(payload.size())};
        std::string bytes(sizeof h, '\0');
        std::memcpy(bytes.data(), &h, sizeof h);
        bytes += payload;
        // Written aside and renamed into place, so a crash never leaves half a file under the name.
        const std::filesystem::path path = path_of(source);
        // The temporary name is the final one plus ".tmp" in the same folder, so the rename stays
        // within one file system. load() never opens a name with that ending.
        std::filesystem::path temp = path;
        temp += ".tmp";
        std::error_code ec;
        // The result is not looked at here: if the folder could not be made, opening the stream
        // below fails and that is what gets reported.
        std::filesystem::create_directories(folder, ec);
        {
            // The braces around the stream matter: leaving them closes the file and flushes its
            // last bytes before the rename gives it its final name.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                log_warning("GlRenderer: cannot write program cache file " + temp.string());
                std::filesystem::remove(temp, ec);
                return;
            }
        }
        std::filesystem::rename(temp, path, ec);
        if (ec) {
            log_warning("GlRenderer: cannot write program cache file " + path.string() + ": " + ec.message());
            std::filesystem::remove(temp, ec);
        }
    }
};

// Builds one program, or takes it from the cache. The key hashes the head, the vertex source, a
// zero byte and the fragment source in that order. The head contains the defines, so the four mesh
// variants get different keys, and the zero byte keeps "ab" + "c" apart from "a" + "bc". Returns 0
// after logging when a stage does not compile or the program does not link. With a null cache it
// always builds from source.
GLuint link(ProgramCache* cache, const char* vs, const char* fs, const char* name, const char* defines = "") {
    const std::string head = std::string("#version 300 es\n") + defines;
    const std::uint64_t source =
        cache ? fnv1a(fs, fnv1a(std::string_view("\0", 1), fnv1a(vs, fnv1a(head)))) : 0;
    if (cache)
        if (const GLuint cached = cache->load(source, name)) return cached;
    // Both stages are compiled before either result is checked, so one run logs the errors of
    // both.
    const GLuint v = compile(GL_VERTEX_SHADER, head + vs, name);
    const GLuint f = compile(GL_FRAGMENT_SHADER, head + fs, name);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // The hint acts on the next link, so it has to be set before glLinkProgram(). It asks the
    // driver to keep the binary available for store().
    if (cache && !cache->folder.empty()) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(p);
    // Deleting an attached shader only marks it. It lives on until the program it is attached to
    // is deleted, so nothing else has to track it.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetProgramInfoLog(p, sizeof info - 1, nullptr, info);
        log_error(std::string("GlRenderer::create: the ") + name + " program does not link: " + info);
        glDeleteProgram(p);
        return 0;
    }
    if (cache) {
        ++cache->built;
        cache->store(source, p);
    }
    return p;
}

// One variant of the mesh program with its uniform locations. A location stays -1 when the variant
// has no such uniform, and GL silently ignores a value set at -1, so most uniforms can be set
// without asking which variant this is.
struct MeshProgram {
    GLuint program = 0;
    GLint world = -1, normal_matrix = -1, colour = -1, emissive = -1;
    GLint view_projection = -1, light_view_projection = -1, texture = -1, light_dir0 = -1, light_dir1 = -1,
          light_colour0 = -1, light_colour1 = -1, ambient = -1, camera = -1, fog = -1, fog_colour = -1,
          shadow_map = -1, shadow = -1;

    // Looks up every name in every variant. With INSTANCED, u_world, u_normal_matrix, u_colour and
    // u_emissive are not declared and give -1; without SHADOWS the same goes for
    // u_light_view_projection, u_shadow_map and u_shadow.
    bool build(bool shadows, bool instanced, ProgramCache* cache) {
        std::string defines;
        if (shadows) defines += "#define SHADOWS 1\n";
        if (instanced) defines += "#define INSTANCED 1\n";
        program = link(cache, mesh_vs, mesh_fs, "mesh", defines.c_str());
        if (!program) return false;
        auto at = [&](const char* n) { return glGetUniformLocation(program, n); };
        world = at("u_world");
        normal_matrix = at("u_normal_matrix");
        colour = at("u_colour");
        emissive = at("u_emissive");
        view_projection = at("u_view_projection");
        light_view_projection = at("u_light_view_projection");
        texture = at("u_texture");
        light_dir0 = at("u_light_dir0");
        light_dir1 = at("u_light_dir1");
        light_colour0 = at("u_light_colour0");
        light_colour1 = at("u_light_colour1");
        ambient = at("u_ambient");
        camera = at("u_camera");
        fog = at("u_fog");
        fog_colour = at("u_fog_colour");
        shadow_map = at("u_shadow_map");
        shadow = at("u_shadow");
        return true;
    }
};

// True when an EGL or GLX context is current on this thread. Asks only libraries that are
// already loaded (by SDL or epoxy), so a missing library is an answer, not a load.
bool context_current() {
#ifdef __EMSCRIPTEN__
    return emscripten_webgl_get_current_context() != 0;
#else
    using GetCurrent = void* (*)();
    // Each library is paired with the function it exports for asking about the current context.
    // One positive answer is enough; a library that is loaded but has no current context does not
    // end the search.
    const std::pair<const char*, const char*> probes[] = {{"libEGL.so.1", "eglGetCurrentContext"},
                                                          {"libEGL.so", "eglGetCurrentContext"},
                                                          {"libGLX.so.0", "glXGetCurrentContext"},
                                                          {"libGL.so.1", "glXGetCurrentContext"}};
    for (const auto& [library, function] : probes) {
        // Even with RTLD_NOLOAD a successful dlopen() adds a reference to the library, so each
        // handle is closed again below, whatever the answer was.
        void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) continue;
        auto fn = reinterpret_cast<GetCurrent>(dlsym(handle, function));
        const bool current = fn && fn();
        dlclose(handle);
        if (current) return true;
    }
    return false;
#endif
}

// Uploads level 0 and a box-filtered mip chain made here. glGenerateMipmap would do the same on
// the GPU, but Mesa builds a shader for it on first use: about 100 ms of every start on llvmpipe.
void upload_with_mips(GLenum internal, GLenum format, int channels, const std::uint8_t* pixels, int w,
                      int h) {
    // GL otherwise expects rows to start at multiples of 4 bytes. A one-channel atlas 5 pixels
    // wide would then be read as if its rows were 8 bytes long, and the picture would come out
    // skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    std::vector<std::uint8_t> from(pixels, pixels + static_cast<std::size_t>(w) * h * channels), to;
    // Runs until both sides are 1, because a mipmapped minifying filter needs the complete chain.
    // An 8x2 image gives 4x1, 2x1 and 1x1 as levels 1 to 3. Each level is made from the one before
    // it, not from the original.
    for (int level = 1; w > 1 || h > 1; ++level) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        to.assign(static_cast<std::size_t>(nw) * nh * channels, 0);
        for (int y = 0; y < nh; ++y) {
            // The clamp matters once a side has shrunk to 1: both rows are then row 0, and the
            // average is taken over the other direction alone. The columns below are treated the
            // same way.
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < channels; ++c) {
                    auto at = [&](int xx, int yy) {
                        return static_cast<int>(from[(static_cast<std::size_t>(yy) * w + xx) * channels + c]);
                    };
                    // Adding 2 before dividing by 4 rounds to nearest. Samples of 10, 10, 11 and
                    // 11 give (42 + 2) / 4 = 11, where plain division would give 10 and darken
                    // each level a little.
                    to[(static_cast<std::size_t>(y) * nw + x) * channels + c] = static_cast<std::uint8_t>(
                        (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), nw, nh, 0, format, GL_UNSIGNED_BYTE,
                     to.data());
        from.swap(to);
        w = nw;
        h = nh;
    }
}

// Replaces the whole content of the texture and leaves it bound to the active unit. Edges are
// clamped, so coordinates beyond 0..1 repeat the border pixels and not the other side of the
// image.
void upload_texture_rgba(GLuint tex, const std::uint8_t* rgba, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    upload_with_mips(GL_RGBA8, GL_RGBA, 4, rgba, w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// Everything the renderer keeps between frames. A GL name of 0 means the object has not been made
// yet, which the ensure_ functions and the destructor both rely on. This struct deletes no GL
// objects itself; ~GlRenderer() does.
struct GlRendererState {
    explicit GlRendererState(const RendererDef& def) : fonts(def) {}
    Resources res;
    FontCache fonts;
    FramePlan plan;
    RenderStats stats;
    glm::ivec2 target{0};

    MeshProgram mesh[2][2];            // [shadows][instanced]
    GLuint depth_program[2] = {0, 0};  // [instanced]
    // There is one world location but two for the light matrix, because only the program for
    // single meshes declares u_world; the instanced one reads the matrix from attributes.
    GLint depth_lvp[2] = {-1, -1}, depth_world = -1;
    GLuint sky_program = 0, line_program = 0, ui_program = 0, present_program = 0;
    GLint present_scene = -1;
    GLint sky_inverse = -1, sky_top = -1, sky_horizon = -1, ui_target = -1, ui_image = -1, ui_font = -1;

    // Filled once per frame with the instances of all passes. Shadow, opaque and transparent
    // batches each point into it by their first instance.
    GLuint instance_buffer = 0;
    GLsizeiptr instance_capacity = 0;
    // Bound for the sky and present triangles, which compute their corners from gl_VertexID and
    // read no buffer at all.
    GLuint empty_vao = 0;
    GLuint line_vao = 0, line_buffer = 0;
    GLsizeiptr line_capacity = 0;
    GLuint ui_vao = 0, ui_buffer = 0, ui_indices = 0;
    GLsizeiptr ui_capacity = 0;
    // The number of quads the index buffer currently covers; it only ever grows.
    int ui_index_quads = 0;
    // A single white pixel bound for batches without a texture of their own. Multiplying by it
    // leaves the mesh colour unchanged, so the shader needs no untextured variant.
    GLuint white_texture = 0;
    GLuint shadow_fbo = 0, shadow_texture = 0;
    int shadow_size = 0;
    GLuint scene_fbo = 0, scene_colour = 0, scene_depth = 0;  // the scaled 3D view's target
    glm::ivec2 scene_fbo_size{0};
    bool warned_gl_error = false;
    bool warned_scene_target = false;

    // Points the bound VAO's instance attributes at the batch's first instance. OpenGL ES 3.0 has
    // no draw call that takes a base instance, so the byte offset is moved for every batch. The
    // caller must have bound m.vao already, since both the pointers and the enabled flags are
    // stored in it.
    void bind_instances(MeshRecord& m, int first) {
        glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
        const auto base = static_cast<std::uintptr_t>(first) * sizeof(InstanceData);
        const GLsizei stride = sizeof(InstanceData);
        auto ptr = [&](GLuint loc, int size, std::size_t offset) {
            glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(base + offset));
        };
        // Each column of the world matrix is four floats, 16 bytes after the previous one. The
        // normal matrix is packed as three floats per column, hence the step of 12 on the next
        // line.
        for (GLuint k = 0; k < 4; ++k) ptr(i_world + k, 4, offsetof(InstanceData, world) + k * 16);
        for (GLuint k = 0; k < 3; ++k) ptr(i_normal + k, 3, offsetof(InstanceData, normal) + k * 12);
        ptr(i_colour, 4, offsetof(InstanceData, colour));
        ptr(i_emissive, 4, offsetof(InstanceData, emissive));
        // instance_arrays mirrors what is enabled in this mesh's VAO, so a mesh drawn instanced
        // over and over does not enable its arrays again. It must change together with the VAO,
        // here and in single_attributes().
        if (!m.instance_arrays) {
            for (GLuint loc = i_world; loc <= i_emissive; ++loc) glEnableVertexAttribArray(loc);
            m.instance_arrays = true;
        }
    }
    // Undoes the enabling done by bind_instances() before a mesh is drawn alone, so that the
    // driver does not fetch instance data the uniform programs never read. Like its counterpart it
    // needs m.vao bound.
    static void single_attributes(MeshRecord& m) {
        if (!m.instance_arrays) return;
        for (GLuint loc = i_world; loc <= i_emissive; ++loc) glDisableVertexAttribArray(loc);
        m.instance_arrays = false;
    }

    // Batches of one are drawn with uniforms instead of instance attributes: measurably cheaper
    // on Mesa's software rasteriser (it fetches instance attributes per vertex), no worse on phones.
    void draw_batches(const std::vector<MeshBatch>& batches, bool shadow_pass, bool shadows) {
        // Starting from 0 makes the first batch select its program, whatever was in use before.
        // The values shared by all batches, such as the camera, the lights and the light matrix,
        // must already be set in each program; only per-batch values are set here.
        GLuint current = 0;
        for (const MeshBatch& b : batches) {
            // The batch holds a bare slot index with no generation to check. That holds because
            // plan_frame() built the batches from this same table earlier in the same render()
            // call, and no mesh is removed in between.
            MeshRecord& m = res.meshes.slots()[b.mesh].value;
            const bool instanced = b.instance_count > 1;
            const MeshProgram& p = mesh[shadows ? 1 : 0][instanced ? 1 : 0];
            const GLuint program = shadow_pass ? depth_program[instanced ? 1 : 0] : p.program;
            if (program != current) {
                glUseProgram(program);
                current = program;
            }
            if (!shadow_pass) {
                // An id that finds no texture, such as an empty or destroyed one, falls back to
                // white, so the mesh appears in its plain colour.
                GLuint tex = white_texture;
                if (const TextureRecord* t = res.texture(b.texture)) tex = t->gl;
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, tex);
            }
            glBindVertexArray(m.vao);
            const GLenum index_type = m.index16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            if (instanced) {
                bind_instances(m, b.first_instance);
                glDrawElementsInstanced(GL_TRIANGLES, m.index_count, index_type, nullptr, b.instance_count);
                continue;
            }
            single_attributes(m);
            // A batch of one takes its values from the plan in main memory, not from the instance
            // buffer. They are the same numbers, so moving a mesh between the two paths does not
            // change how it looks.
            const InstanceData& d = plan.instances[b.first_instance];
            if (shadow_pass) {
                glUniformMatrix4fv(depth_world, 1, GL_FALSE, d.world);
            } else {
                glUniformMatrix4fv(p.world, 1, GL_FALSE, d.world);
                glUniformMatrix3fv(p.normal_matrix, 1, GL_FALSE, d.normal);
                glUniform4fv(p.colour, 1, d.colour);
                glUniform4fv(p.emissive, 1, d.emissive);
            }
            glDrawElements(GL_TRIANGLES, m.index_count, index_type, nullptr);
        }
    }

    // False (logged once) when the driver refuses the target; the frame is then drawn at full size.
    bool ensure_scene_target(glm::ivec2 size) {
        // Storage is allocated again only when the size changes. After a failure the stored size
        // is zero, so the next scaled frame tries again. When it does allocate it leaves its own
        // framebuffer bound, which is why render() binds the one it wants afterwards.
        if (scene_fbo && scene_fbo_size == size) return true;
        if (!scene_colour) glGenTextures(1, &scene_colour);
        if (!scene_depth) glGenRenderbuffers(1, &scene_depth);
        if (!scene_fbo) glGenFramebuffers(1, &scene_fbo);
        glBindTexture(GL_TEXTURE_2D, scene_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindRenderbuffer(GL_RENDERBUFFER, scene_depth);
        // Depth goes into a renderbuffer because no shader reads it; only the colour is sampled,
        // by the present pass.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        scene_fbo_size = complete ? size : glm::ivec2(0);
        if (!complete && !warned_scene_target) {
            log_error(
                "GlRenderer::render: the scaled view's framebuffer is incomplete; drawing at full size");
            warned_scene_target = true;
        }
        return complete;
    }

    // Keeps one square depth texture and allocates it again when the requested size changes. The
    // size is recorded even when the framebuffer is incomplete, so that error is logged once per
    // size and not every frame. The shadow framebuffer may be left bound.
    void ensure_shadow_map(int size) {
        if (shadow_size == size && shadow_fbo) return;
        if (!shadow_texture) glGenTextures(1, &shadow_texture);
        if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
        glBindTexture(GL_TEXTURE_2D, shadow_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Comparison mode is what a sampler2DShadow needs: a lookup then returns the result of the
        // test and not the depth. With LEQUAL, a point no farther from the light than the stored
        // depth gives 1, lit.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture, 0);
        const GLenum none = GL_NONE;
        // The framebuffer has no colour attachment, so drawing to and reading from colour are both
        // switched off.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log_error("GlRenderer::render: the shadow map framebuffer is incomplete");
        shadow_size = size;
    }

    // Gives a texture to each baked atlas that has none, so an atlas is uploaded once and skipped
    // from then on. Coverage is one byte per pixel, read as red by the UI shader.
    void upload_atlases() {
        for (FontAtlas& a : fonts.atlases()) {
            if (!a.baked || a.gl) continue;
            glGenTextures(1, &a.gl);
            glBindTexture(GL_TEXTURE_2D, a.gl);
            upload_with_mips(GL_R8, GL_RED, 1, a.pixels.data(), a.width, a.height);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    // Grows a stream buffer to hold `bytes` and fills it (orphaning the old storage).
    static void stream(GLenum target, GLuint buffer, GLsizeiptr& capacity, const void* data,
                       GLsizeiptr bytes) {
        // Both branches allocate storage anew, which lets the driver keep the old block for draws
        // still in flight instead of waiting for them. Growth at least doubles: from a capacity of
        // 1000, asking for 1200 gives 2000 and asking for 3000 gives 3000. The buffer keeps its
        // name, so attribute pointers already set to it remain valid.
        glBindBuffer(target, buffer);
        if (bytes > capacity) {
            capacity = std::max<GLsizeiptr>(bytes, capacity * 2);
            glBufferData(target, capacity, nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(target, capacity, nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(target, 0, bytes, data);
    }

    // Makes sure the index buffer covers this many quads. Quad q uses vertices 4q to 4q + 3 as two
    // triangles, so quad 2 gives 8, 9, 10 and 8, 10, 11. The pattern never depends on what is
    // drawn, so the buffer is written again only when it has to grow, to at least twice its size
    // and never below 1024 quads.
    void ensure_ui_indices(int quads) {
        if (quads <= ui_index_quads) return;
        int n = std::max(quads, std::max(ui_index_quads * 2, 1024));
        std::vector<std::uint32_t> idx(static_cast<std::size_t>(n) * 6);
        for (int q = 0; q < n; ++q) {
            const auto b = static_cast<std::uint32_t>(q * 4);
            const std::uint32_t v[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(v, v + 6, idx.begin() + static_cast<std::ptrdiff_t>(q) * 6);
        }
        // The index buffer binding is stored in the bound VAO. Binding ui_vao first attaches the
        // buffer to it and keeps another VAO, such as a mesh's, from losing its own indices.
        glBindVertexArray(ui_vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ui_indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
        ui_index_quads = n;
    }

    // Uniform values belong to a program, so both the single and the instanced variant of this
    // frame's shadow setting need them. draw_batches() switches between the two freely and counts
    // on this having run first.
    void set_mesh_uniforms(const RenderFrame& f) {
        for (const MeshProgram& p : mesh[plan.shadows ? 1 : 0]) set_mesh_uniforms(p, f);
    }
    void set_mesh_uniforms(const MeshProgram& p, const RenderFrame& f) {
        glUseProgram(p.program);
        glUniformMatrix4fv(p.view_projection, 1, GL_FALSE, glm::value_ptr(plan.view_projection));
        glUniform1i(p.texture, 0);
        auto light = [](const DirectionalLight& l, GLint dir, GLint colour) {
            // The shader wants a unit vector towards the light, so the direction is reversed and
            // scaled: (0, -2, 0) becomes (0, 1, 0). A zero or non-finite direction becomes
            // straight up, which avoids dividing by zero, and a negative or non-finite intensity
            // becomes 0.
            const float len = glm::length(l.direction);
            const glm::vec3 to_light =
                std::isfinite(len) && len > 1e-6f ? -l.direction / len : glm::vec3(0, 1, 0);
            const float intensity = std::isfinite(l.intensity) ? std::max(l.intensity, 0.0f) : 0.0f;
            glUniform3fv(dir, 1, glm::value_ptr(to_light));
            const glm::vec3 c = l.colour * intensity;
            glUniform3fv(colour, 1, glm::value_ptr(c));
        };
        light(f.lights[0], p.light_dir0, p.light_colour0);
        light(f.lights[1], p.light_dir1, p.light_colour1);
        glUniform3fv(p.ambient, 1, glm::value_ptr(f.ambient));
        // The last column of the inverted view matrix is the camera's position in the world, from
        // which the shader measures fog distance.
        const glm::vec3 eye = glm::vec3(glm::inverse(plan.view)[3]);
        glUniform3fv(p.camera, 1, glm::value_ptr(eye));
        // The lower limit keeps the division below finite. When the end is at or before the start,
        // fog turns into a sharp edge just past the start distance.
        const float span = std::max(f.fog.end - f.fog.start, 1e-3f);
        glUniform4f(p.fog, f.fog.start, 1.0f / span, f.fog.enabled ? 1.0f : 0.0f, 0.0f);
        glUniform3fv(p.fog_colour, 1, glm::value_ptr(f.fog.colour));
        // Only the variants with shadows have this sampler. The test also keeps the division by
        // plan.shadow_size below to frames that have a shadow map. The sampler goes to unit 1,
        // because two samplers of different types must not share a unit, and unit 0 holds the mesh
        // texture.
        if (p.shadow_map >= 0) {
            glUniform1i(p.shadow_map, 1);
            glUniformMatrix4fv(p.light_view_projection, 1, GL_FALSE,
                               glm::value_ptr(plan.light_view_projection));
            const float strength =
                std::clamp(std::isfinite(f.shadows.strength) ? f.shadows.strength : 0.75f, 0.0f, 1.0f);
            const float bias = std::isfinite(f.shadows.bias) ? f.shadows.bias : 0.0015f;
            // Packs strength, bias, the size of one texel and the number of lookups. A 2048 map
            // gives a texel of 1/2048, and 4.0 lies above the shader's 1.5 threshold, so it
            // averages four lookups placed 0.75 texel from the centre on each axis.
            glUniform4f(p.shadow, strength, bias, 1.0f / static_cast<float>(plan.shadow_size),
                        f.shadows.quality == ShadowQuality::high ? 4.0f : 1.0f);
        }
    }

    void check_errors() {
#ifndef __EMSCRIPTEN__  // in the browser glGetError waits for the GPU to finish the frame
        // Logs the first error in the renderer's lifetime and no later one, so a fault repeated in
        // every frame does not fill the log.
        const GLenum e = glGetError();
        if (e != GL_NO_ERROR && !warned_gl_error) {
            warned_gl_error = true;
            log_error("GlRenderer::render: GL error " + std::to_string(e) + " while drawing");
        }
        // GL can hold more than one error flag. Reading until none is left keeps an old error from
        // being blamed on a later frame.
        while (glGetError() != GL_NO_ERROR) {
        }
#endif
    }
};

GlRenderer::GlRenderer() = default;

// Checks the context before the first GL call, since none of them can work without one. Once r
// exists, a failing step can simply return nullptr: the destructor then runs and deletes what has
// been made so far. The mesh table also receives no entry here, only the built-in sprite sheet is
// registered.
std::unique_ptr<GlRenderer> GlRenderer::create(const RendererDef& def) {
    if (!context_current()) {
        log_error("GlRenderer::create: no GL context is current; open a window first");
        return nullptr;
    }
    const int version = epoxy_gl_version();
    // The version comes as ten times the major number plus the minor one, so 30 stands for 3.0 and
    // 32 for 3.2.
    if (version < 30) {
        log_error("GlRenderer::create: OpenGL ES 3.0 is needed; the context offers version " +
                  std::to_string(version));
        return nullptr;
    }
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->s_ = std::make_unique<GlRendererState>(def);
    GlRendererState& s = *r->s_;
    ProgramCache cache;
    GLint binary_formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &binary_formats);
    // With caching switched off, or with a driver that offers no binary format, the folder stays
    // empty, and that is what makes load() and store() do nothing.
    if (def.cache_programs && binary_formats > 0) {
        cache.folder =
            def.program_cache_folder.empty() ? data_folder() / "programs" : def.program_cache_folder;
        // All four strings go into one hash, the shading language version included, so a change in
        // any of them makes the existing files mismatch. The line break after each keeps the
        // boundaries between them, and a string the driver does not give counts as "?".
        std::string driver;
        for (const GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
            const auto* text = reinterpret_cast<const char*>(glGetString(e));
            driver += text ? text : "?";
            driver += '\n';
        }
        cache.driver = fnv1a(driver);
    }
    for (int shadows = 0; shadows < 2; ++shadows)
        for (int instanced = 0; instanced < 2; ++instanced)
            if (!s.mesh[shadows][instanced].build(shadows, instanced, &cache)) return nullptr;
    // These programs are all attempted before the results are checked further down, so one start
    // logs every program that fails and not only the first.
    s.depth_program[0] = link(&cache, depth_vs, depth_fs, "shadow depth");
    s.depth_program[1] = link(&cache, depth_vs, depth_fs, "shadow depth", "#define INSTANCED 1\n");
    s.sky_program = link(&cache, sky_vs, sky_fs, "sky");
    s.line_program = link(&cache, line_vs, line_fs, "line");
    s.ui_program = link(&cache, ui_vs, ui_fs, "UI");
    s.present_program = link(&cache, present_vs, present_fs, "present");
    if (!cache.folder.empty())
        log_info("GlRenderer: " + std::to_string(cache.loaded) + " programs from the cache in " +
                 cache.folder.string() + ", " + std::to_string(cache.built) + " built");
    if (!s.depth_program[0] || !s.depth_program[1] || !s.sky_program || !s.line_program || !s.ui_program ||
        !s.present_program)
        return nullptr;
    s.present_scene = glGetUniformLocation(s.present_program, "u_scene");
    for (int k = 0; k < 2; ++k)
        s.depth_lvp[k] = glGetUniformLocation(s.depth_program[k], "u_light_view_projection");
    s.depth_world = glGetUniformLocation(s.depth_program[0], "u_world");
    s.sky_inverse = glGetUniformLocation(s.sky_program, "u_inverse_rotation_projection");
    s.sky_top = glGetUniformLocation(s.sky_program, "u_top");
    s.sky_horizon = glGetUniformLocation(s.sky_program, "u_horizon");
    s.ui_target = glGetUniformLocation(s.ui_program, "u_target");
    s.ui_image = glGetUniformLocation(s.ui_program, "u_image");
    s.ui_font = glGetUniformLocation(s.ui_program, "u_font");

    glGenBuffers(1, &s.instance_buffer);
    glGenVertexArrays(1, &s.empty_vao);

    glGenVertexArrays(1, &s.line_vao);
    glGenBuffers(1, &s.line_buffer);
    // The attribute set-up is recorded in the VAO together with the buffer bound at this moment.
    // render() later only binds the VAO and refills the same buffer through stream().
    glBindVertexArray(s.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.line_buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, clip)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, colour)));

    glGenVertexArrays(1, &s.ui_vao);
    glGenBuffers(1, &s.ui_buffer);
    glGenBuffers(1, &s.ui_indices);
    glBindVertexArray(s.ui_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.ui_buffer);
    for (GLuint k = 0; k < 4; ++k) glEnableVertexAttribArray(k);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<const void*>(offsetof(UiVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<const void*>(offsetof(UiVertex, u)));
    // Four colour bytes, normalised by GL, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                          reinterpret_cast<const void*>(offsetof(UiVertex, rgba)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<const void*>(offsetof(UiVertex, mode)));
    s.ensure_ui_indices(1024);
    glBindVertexArray(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s.white_texture);
    upload_texture_rgba(s.white_texture, white, 1, 1);

    // The built-in sheet is put in the same texture table as the caller's textures and marked as
    // built in. Its id is recorded with the sheet, and render() uses that texture for UI batches
    // that name no usable one.
    const SpriteSheet sheet = build_sprite_sheet(true);
    TextureRecord rec;
    rec.width = sheet.width;
    rec.height = sheet.height;
    rec.builtin = true;
    glGenTextures(1, &rec.gl);
    upload_texture_rgba(rec.gl, sheet.rgba.data(), sheet.width, sheet.height);
    register_sheet(s.res, sheet, add_texture(s.res, rec));

    // Only a warning: the renderer is returned all the same. Reading the flag here also keeps an
    // error from the set-up from being reported later as one from drawing.
    if (glGetError() != GL_NO_ERROR) log_warning("GlRenderer::create: GL reported an error while setting up");
    return r;
}

// Deletes every GL object the renderer holds, including meshes and textures the caller never
// destroyed. As these are GL calls, the context must still be current, so the renderer has to go
// before the window does.
GlRenderer::~GlRenderer() {
    if (!s_) return;
    GlRendererState& s = *s_;
    for (auto& slot : s.res.meshes.slots()) {
        // The test keeps names that destroy_mesh() has already deleted from being deleted twice;
        // by now GL may have given the same name to another object.
        if (!slot.alive) continue;
        glDeleteVertexArrays(1, &slot.value.vao);
        glDeleteBuffers(1, &slot.value.vbo);
        glDeleteBuffers(1, &slot.value.ibo);
    }
    for (auto& slot : s.res.textures.slots()) {
        if (slot.alive && slot.value.gl) glDeleteTextures(1, &slot.value.gl);
    }
    for (FontAtlas& a : s.fonts.atlases()) {
        if (a.gl) glDeleteTextures(1, &a.gl);
    }
    for (auto& row : s.mesh)
        for (MeshProgram& p : row)
            if (p.program) glDeleteProgram(p.program);
    for (GLuint p : {s.depth_program[0], s.depth_program[1], s.sky_program, s.line_program, s.ui_program,
                     s.present_program})
        if (p) glDeleteProgram(p);
    for (GLuint b : {s.instance_buffer, s.line_buffer, s.ui_buffer, s.ui_indices})
        if (b) glDeleteBuffers(1, &b);
    for (GLuint v : {s.empty_vao, s.line_vao, s.ui_vao})
        if (v) glDeleteVertexArrays(1, &v);
    if (s.white_texture) glDeleteTextures(1, &s.white_texture);
    if (s.shadow_texture) glDeleteTextures(1, &s.shadow_texture);
    if (s.shadow_fbo) glDeleteFramebuffers(1, &s.shadow_fbo);
    if (s.scene_colour) glDeleteTextures(1, &s.scene_colour);
    if (s.scene_depth) glDeleteRenderbuffers(1, &s.scene_depth);
    if (s.scene_fbo) glDeleteFramebuffers(1, &s.scene_fbo);
}

// Validates the data, converts the vertices and records the whole attribute layout in a VAO of the
// mesh's own, so drawing needs little more than binding it. GL copies the data, so the caller's
// arrays are not needed afterwards. Data that does not validate gives an empty id and creates no
// GL object.
MeshId GlRenderer::create_mesh(const MeshData& data) {
    MeshRecord rec;
    if (!validate_mesh(data, "GlRenderer::create_mesh", rec)) return {};
    std::vector<GpuVertex> verts(data.vertices.size());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const Vertex& v = data.vertices[i];
        glm::vec3 n = v.normal;
        const float len = glm::length(n);
        // Normals are brought to unit length; a zero or non-finite one becomes straight up, so no
        // NaN reaches the lighting.
        n = std::isfinite(len) && len > 1e-6f ? n / len : glm::vec3(0, 1, 0);
        GpuVertex& g = verts[i];
        std::memcpy(g.position, glm::value_ptr(v.position), sizeof g.position);
        std::memcpy(g.normal, glm::value_ptr(n), sizeof g.normal);
        g.uv[0] = std::isfinite(v.uv.x) ? v.uv.x : 0.0f;
        g.uv[1] = std::isfinite(v.uv.y) ? v.uv.y : 0.0f;
        for (int k = 0; k < 4; ++k) {
            // Colours are clamped to 0..1 and rounded: 0.5 * 255 = 127.5 is stored as 128. A
            // non-finite component becomes 1, which leaves the other factors of the colour
            // unchanged.
            const float c = std::isfinite(v.colour[k]) ? std::clamp(v.colour[k], 0.0f, 1.0f) : 1.0f;
            g.colour[k] = static_cast<std::uint8_t>(std::lround(c * 255.0f));
        }
    }
    // With at most 65,535 vertices the highest index is 65,534, so each fits in 16 bits and the
    // buffer takes half the space. draw_batches() reads this flag to name the right index type.
    rec.index16 = data.vertices.size() <= 0xFFFF;
    glGenVertexArrays(1, &rec.vao);
    glGenBuffers(1, &rec.vbo);
    glGenBuffers(1, &rec.ibo);
    glBindVertexArray(rec.vao);
    glBindBuffer(GL_ARRAY_BUFFER, rec.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(GpuVertex)), verts.data(),
                 GL_STATIC_DRAW);
    // Bound while the mesh's VAO is bound, so the VAO remembers it and drawing never has to bind
    // the index buffer itself.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rec.ibo);
    if (rec.index16) {
        std::vector<std::uint16_t> idx(data.indices.begin(), data.indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                     GL_STATIC_DRAW);
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * 4),
                     data.indices.data(), GL_STATIC_DRAW);
    }
    auto attr = [](GLuint loc, int size, GLenum type, bool norm, std::size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, type, norm ? GL_TRUE : GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<const void*>(offset));
    };
    attr(a_position, 3, GL_FLOAT, false, offsetof(GpuVertex, position));
    attr(a_normal, 3, GL_FLOAT, false, offsetof(GpuVertex, normal));
    attr(a_uv, 2, GL_FLOAT, false, offsetof(GpuVertex, uv));
    attr(a_colour, 4, GL_UNSIGNED_BYTE, true, offsetof(GpuVertex, colour));
    // A divisor of 1 makes these attributes advance once per instance and not per vertex. It is
    // set once, as the VAO keeps it; the arrays themselves stay disabled until bind_instances()
    // needs them.
    for (GLuint loc = i_world; loc <= i_emissive; ++loc) glVertexAttribDivisor(loc, 1);
    // Unbinding keeps a later index buffer binding from landing in this mesh's VAO.
    glBindVertexArray(0);
    return add_mesh(s_->res, rec);
}

// The table hands back the record only for an id it still knows, so an empty id or one destroyed
// before does nothing.
void GlRenderer::destroy_mesh(MeshId id) {
    MeshRecord rec;
    if (!s_->res.meshes.remove(id.index, id.generation, rec)) return;
    glDeleteVertexArrays(1, &rec.vao);
    glDeleteBuffers(1, &rec.vbo);
    glDeleteBuffers(1, &rec.ibo);
}

bool GlRenderer::is_alive(MeshId id) const {
    return s_->res.meshes.get(id.index, id.generation) != nullptr;
}

// Pixels are four bytes each, row after row without padding. GL takes its own copy, so the caller
// may free them on return. Data that does not validate gives an empty id.
TextureId GlRenderer::create_texture(const std::uint8_t* rgba, int width, int height, std::string_view name) {
    if (!validate_texture(rgba, width, height, "GlRenderer::create_texture")) return {};
    TextureRecord rec;
    rec.width = width;
    rec.height = height;
    rec.name = std::string(name);
    glGenTextures(1, &rec.gl);
    upload_texture_rgba(rec.gl, rgba, width, height);
    return add_texture(s_->res, std::move(rec));
}

// The record is taken out of the table first. When take_texture() refuses, the GL texture is left
// alone.
void GlRenderer::destroy_texture(TextureId id) {
    TextureRecord rec;
    if (take_texture(s_->res, id, "GlRenderer::destroy_texture", rec) && rec.gl) glDeleteTextures(1, &rec.gl);
}

bool GlRenderer::is_alive(TextureId id) const {
    return s_->res.texture(id) != nullptr;
}

bool GlRenderer::has_sprite(std::string_view name) const {
    return s_->res.sprite(name) != nullptr;
}

// Uses layout_text() with the renderer's own font cache and returns only the size; nothing is
// drawn and no GL call is made here.
glm::vec2 GlRenderer::measure_text(const UiText& text) const {
    return layout_text(s_->fonts, text).size;
}

// Refers to the renderer's own counters, which the next render() overwrites. Copy them to compare
// two frames.
const RenderStats& GlRenderer::stats() const {
    return s_->stats;
}

// Plans the frame, then draws it pass by pass into whatever framebuffer the caller has bound. Each
// pass sets the state it depends on and leaves some of it changed for the next, so passes cannot
// be moved without checking blending, culling, depth test and depth mask.
void GlRenderer::render(const RenderFrame& f) {
    GlRendererState& s = *s_;
    FramePlan& plan = s.plan;
    plan_frame(f, s.res, s.fonts, plan, s.stats);
    // Leaves before any drawing and before the target size is recorded, so read_pixels() goes on
    // using the size of the last frame that was drawn.
    if (!plan.drawable) return;
    s.target = f.target_size;
    s.upload_atlases();

    // The caller's framebuffer is remembered and not assumed to be 0. This must come before
    // ensure_scene_target(), which can bind its own.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // A scaled view draws into its own smaller target, stretched over the window's before the UI.
    const bool scaled = plan.scene_size != f.target_size && s.ensure_scene_target(plan.scene_size);
    const GLuint scene_target = scaled ? s.scene_fbo : static_cast<GLuint>(framebuffer);
    const glm::ivec2 scene_size = scaled ? plan.scene_size : f.target_size;
    if (!scaled && plan.scene_size != f.target_size) {
        // The smaller target could not be made: the plan was for it, so plan again at full size.
        RenderFrame full = f;
        full.resolution_scale = 1.0f;
        plan_frame(full, s.res, s.fonts, plan, s.stats);
    }
    // Needed in the unscaled case as well, because a failed attempt to make the smaller target
    // leaves that framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, scene_target);

    if (!plan.instances.empty()) {
        s.stream(GL_ARRAY_BUFFER, s.instance_buffer, s.instance_capacity, plan.instances.data(),
                 static_cast<GLsizeiptr>(plan.instances.size() * sizeof(InstanceData)));
    }

    // The previous frame may have ended with blending on and with depth test and culling off, so
    // everything is set again. The scissor test, the depth mask and the colour mask also limit
    // glClear(), so they have to be right before the clears below.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL and not LESS: the sky is drawn at depth 1.0, exactly the value the depth buffer is
    // cleared to, and with LESS it would never pass.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Shadow depth.
    if (plan.shadows) {
        s.ensure_shadow_map(plan.shadow_size);
        glBindFramebuffer(GL_FRAMEBUFFER, s.shadow_fbo);
        glViewport(0, 0, plan.shadow_size, plan.shadow_size);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths slightly away from the light, more on surfaces seen at a slant,
        // so that lit surfaces do not shadow themselves. The bias in the mesh shader is applied on
        // top of it.
        glPolygonOffset(2.0f, 4.0f);
        for (int k = 0; k < 2; ++k) {
            // Both depth programs get the light's matrix now, since draw_batches() picks between
            // them for each batch and sets only the world matrix.
            glUseProgram(s.depth_program[k]);
            glUniformMatrix4fv(s.depth_lvp[k], 1, GL_FALSE, glm::value_ptr(plan.light_view_projection));
        }
        s.draw_batches(plan.shadow_batches, true, false);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_target);
    }

    // The light's view is never mirrored; the camera's is in a left-handed frame (see plan.cpp).
    glFrontFace(f.left_handed ? GL_CW : GL_CCW);

    // Clear the whole target, then draw the camera's viewport.
    glViewport(0, 0, scene_size.x, scene_size.y);
    // With the sky on, any part of the target outside the camera's viewport shows the horizon
    // colour, because the sky triangle is drawn only within the viewport.
    const glm::vec3 clear = f.sky.enabled ? f.sky.horizon : f.clear_colour;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(plan.viewport.x, plan.viewport.y, plan.viewport.z, plan.viewport.w);

    if (!plan.opaque_batches.empty() || !plan.transparent_batches.empty()) {
        s.set_mesh_uniforms(f);
        if (plan.shadows) {
            // Unit 1 is the one set_mesh_uniforms() gave to the shadow sampler. draw_batches()
            // touches only unit 0, so this binding lasts through the opaque and the transparent
            // pass.
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, s.shadow_texture);
        }
        s.draw_batches(plan.opaque_batches, false, plan.shadows);
    }

    if (f.sky.enabled) {
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);  // its screen triangle winds one way whatever the view
        glUseProgram(s.sky_program);
        // Reducing the view to its 3x3 part drops the camera's position, so the sky turns with the
        // camera but never moves nearer. The inverse takes the corners of the screen back to
        // directions in the world.
        const glm::mat4 rotation_projection = plan.projection * glm::mat4(glm::mat3(plan.view));
        glUniformMatrix4fv(s.sky_inverse, 1, GL_FALSE, glm::value_ptr(glm::inverse(rotation_projection)));
        glUniform3fv(s.sky_top, 1, glm::value_ptr(f.sky.top));
        glUniform3fv(s.sky_horizon, 1, glm::value_ptr(f.sky.horizon));
        glBindVertexArray(s.empty_vao);
        // Vertex numbers 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), one triangle
        // that covers the whole screen; what lies outside is clipped.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
    }

    glEnable(GL_BLEND);
    // Alpha accumulates like coverage so the framebuffer stays opaque for screenshots.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent meshes are still tested against the opaque depth but write none, so they do not
    // hide one another. How they blend therefore depends on the order the plan put them in.
    glDepthMask(GL_FALSE);
    if (!plan.transparent_batches.empty()) s.draw_batches(plan.transparent_batches, false, plan.shadows);

    if (!plan.line_vertices.empty()) {
        glDisable(GL_CULL_FACE);
        glUseProgram(s.line_program);
        s.stream(GL_ARRAY_BUFFER, s.line_buffer, s.line_capacity, plan.line_vertices.data(),
                 static_cast<GLsizeiptr>(plan.line_vertices.size() * sizeof(LineVertex)));
        glBindVertexArray(s.line_vao);
        // The plan puts depth-tested vertices first. With 30 vertices of which 18 are tested, the
        // first call draws 18 against the scene and the second draws the other 12 on top of
        // everything.
        const int depth_count = plan.depth_tested_line_vertices;
        const int rest = static_cast<int>(plan.line_vertices.size()) - depth_count;
        if (depth_count > 0) glDrawArrays(GL_TRIANGLES, 0, depth_count);
        if (rest > 0) {
            glDisable(GL_DEPTH_TEST);
            glDrawArrays(GL_TRIANGLES, depth_count, rest);
        }
    }

    // Stretches the finished 3D view over the caller's framebuffer. Blending is off so that the
    // view replaces what was there, and is switched on again for the UI, which is drawn afterwards
    // at full resolution and stays sharp.
    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glViewport(0, 0, f.target_size.x, f.target_size.y);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(s.present_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.scene_colour);
        glUniform1i(s.present_scene, 0);
        glBindVertexArray(s.empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_BLEND);
        // Counted here because only this function knows whether the smaller target could be made
        // and the extra draw took place.
        ++s.stats.draw_calls;
    }

    if (!plan.ui_batches.empty()) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glViewport(0, 0, f.target_size.x, f.target_size.y);
        glUseProgram(s.ui_program);
        glUniform2f(s.ui_target, static_cast<float>(f.target_size.x), static_cast<float>(f.target_size.y));
        glUniform1i(s.ui_image, 0);
        glUniform1i(s.ui_font, 1);
        // Four vertices make a quad. The indices must cover the highest quad before the draws
        // below, and as this call may bind ui_vao itself, it comes before the other buffer work.
        s.ensure_ui_indices(static_cast<int>(plan.ui_vertices.size() / 4));
        glBindVertexArray(s.ui_vao);
        s.stream(GL_ARRAY_BUFFER, s.ui_buffer, s.ui_capacity, plan.ui_vertices.data(),
                 static_cast<GLsizeiptr>(plan.ui_vertices.size() * sizeof(UiVertex)));
        // A batch without a usable image or atlas still needs something bound, as the shader
        // samples both textures for every pixel. The sprite sheet serves, or the white pixel when
        // there is no sheet.
        const TextureRecord* sheet = s.res.texture(s.res.sheet);
        const GLuint fallback = sheet ? sheet->gl : s.white_texture;
        for (const UiBatch& b : plan.ui_batches) {
            GLuint image = fallback;
            if (const TextureRecord* t = s.res.texture(b.image)) image = t->gl;
            GLuint font = fallback;
            if (b.font_atlas >= 0 && b.font_atlas < static_cast<int>(s.fonts.atlases().size()))
                font = s.fonts.atlases()[b.font_atlas].gl ? s.fonts.atlases()[b.font_atlas].gl : fallback;
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, image);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, font);
            // Set for each batch, and switched off when a batch has no box, so one batch's
            // clipping does not carry over to the next.
            if (b.scissor) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(b.scissor_box.x, b.scissor_box.y, b.scissor_box.z, b.scissor_box.w);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            // The offset is in bytes: a batch starting at quad 10 begins at 10 * 6 * 4 = 240. The
            // indices already count from the start of the vertex buffer, so no base vertex is
            // needed.
            glDrawElements(GL_TRIANGLES, b.quad_count * 6, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b.first_quad) * 6 *
                                                         sizeof(std::uint32_t)));
        }
        glDisable(GL_SCISSOR_TEST);
    }

    // Resets the state most likely to trip up later calls: with a VAO still bound, an index buffer
    // binding would change it, and with the depth mask off, a depth clear would do nothing.
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    s.check_errors();
}

// Reads from the framebuffer bound at the time of the call, in the size of the last frame drawn,
// so the one render() drew into must still be bound. For a window, call it before the buffers are
// swapped, as the back buffer's content is undefined afterwards. Before the first drawn frame the
// result is an empty image.
PixelImage GlRenderer::read_pixels() const {
    PixelImage img;
    const glm::ivec2 size = s_->target;
    if (size.x <= 0 || size.y <= 0) return img;
    img.width = size.x;
    img.height = size.y;
    const std::size_t row = static_cast<std::size_t>(size.x) * 4;
    std::vector<std::uint8_t> raw(row * size.y);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    img.rgba.resize(raw.size());
    // The image is stored top row first: in one 4 rows high, GL's row 0 goes to row 3 and its row
    // 3 to row 0.
    for (int y = 0; y < size.y; ++y)  // GL rows run bottom to top
        std::memcpy(&img.rgba[static_cast<std::size_t>(size.y - 1 - y) * row],
                    &raw[static_cast<std::size_t>(y) * row], row);
    // Bytes 3, 7, 11 and so on are the alpha values; setting them to 255 makes the image opaque
    // even where the framebuffer holds less.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

}  // namespace engine
