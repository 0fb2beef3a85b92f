# The browser build (scripts/web): read at the first project() through
# CMAKE_PROJECT_TOP_LEVEL_INCLUDES, after emscripten's toolchain file.
#
# Libraries come from DEADEYE_WEB_DEPS, where scripts/web builds them from Debian's sources; the
# header-only ones are Debian's headers, linked one folder each into <deps>/host-include so the
# host's C library headers never reach the compiler. find_package() answers from these folders
# only (a dependency provider), and pkg-config reads .pc files written here and by the libraries.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web.cmake is for emscripten's toolchain (emcmake cmake), as scripts/web uses it")
endif()
if(NOT DEADEYE_WEB_DEPS OR NOT EXISTS "${DEADEYE_WEB_DEPS}/lib")
  message(FATAL_ERROR "DEADEYE_WEB_DEPS must name the folder scripts/web builds the libraries into")
endif()
set(web_deps "${DEADEYE_WEB_DEPS}")
set(web_headers "${web_deps}/host-include")
list(APPEND CMAKE_FIND_ROOT_PATH "${web_deps}")

# Every translation unit sees the few standard-library pieces this libc++ lacks; CLI11 and the
# game's error paths throw, so exceptions are on everywhere.
set(CMAKE_CXX_FLAGS_INIT
  "-fexceptions -Wno-deprecated-experimental-coroutine -include ${CMAKE_CURRENT_LIST_DIR}/../web/compat.h")
set(CMAKE_C_FLAGS_INIT "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")

# pkg-config: Bullet's own file, plus stb (headers) and epoxy (nothing: WebGL 2 is GLES 3 and the
# browser resolves every GL function).
set(web_pc "${CMAKE_BINARY_DIR}/pkgconfig")
file(WRITE "${web_pc}/stb.pc" "Name: stb\nDescription: Debian's stb headers\nVersion: 0\nCflags: -I${web_headers}/stb\n")
file(WRITE "${web_pc}/epoxy.pc" "Name: epoxy\nDescription: none in the browser\nVersion: 1.5\nCflags:\nLibs:\n")
set(ENV{PKG_CONFIG_LIBDIR} "${web_pc}:${web_deps}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

function(deadeye_web_interface target)  # target [include-dir] [definitions...]
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_headers}")
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
  endif()
endfunction()

macro(deadeye_web_find_package method name)
  if("${name}" STREQUAL "spdlog")
    # Header-only, with fmt header-only too (Debian's spdlog uses the external fmt).
    deadeye_web_interface(spdlog::spdlog SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
    set(spdlog_FOUND TRUE)
  elseif("${name}" STREQUAL "glm")
    deadeye_web_interface(glm::glm)
    set(glm_FOUND TRUE)
  elseif("${name}" STREQUAL "nlohmann_json")
    deadeye_web_interface(nlohmann_json::nlohmann_json)
    set(nlohmann_json_FOUND TRUE)
  elseif("${name}" STREQUAL "CLI11")
    deadeye_web_interface(CLI11::CLI11)
    set(CLI11_FOUND TRUE)
  elseif("${name}" STREQUAL "SQLite3")
    if(NOT TARGET SQLite::SQLite3)
      add_library(SQLite::SQLite3 STATIC IMPORTED GLOBAL)
      set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION "${web_deps}/lib/libsqlite3.a"
        INTERFACE_INCLUDE_DIRECTORIES "${web_deps}/include")
    endif()
    set(SQLite3_FOUND TRUE)
  elseif("${name}" STREQUAL "SDL2" OR "${name}" STREQUAL "tinyxml2")
    find_package(${name} ${ARGN} BYPASS_PROVIDER PATHS "${web_deps}" NO_DEFAULT_PATH)
    if("${name}" STREQUAL "SDL2" AND TARGET SDL2::SDL2-static AND NOT TARGET SDL2::SDL2)
      add_library(SDL2::SDL2 INTERFACE IMPORTED GLOBAL)
      set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)
    endif()
  else()
    find_package(${name} ${ARGN} BYPASS_PROVIDER)
  endif()
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER deadeye_web_find_package SUPPORTED_METHODS FIND_PACKAGE)

# Recast/Detour ship no CMake file in Debian; the navigation folder finds each library by name.
set(RECAST_INCLUDE_DIR "${web_deps}/include" CACHE PATH "")
foreach(lib Recast Detour DetourCrowd)
  string(TOUPPER ${lib} var)
  string(REPLACE "DETOURCROWD" "DETOUR_CROWD" var ${var})
  set(${var}_LIBRARY "${web_deps}/lib/lib${lib}.a" CACHE FILEPATH "")
endforeach()

# The page's executable: deadeye.js and deadeye.wasm, the content packed into deadeye.data and
# mounted at /content. index.html (web/) starts it.
function(deadeye_web_finish)
  # Debian's stb is a shared library on the desktop; here its two parts the engine uses are
  # compiled from the same headers.
  set(stb "${CMAKE_BINARY_DIR}/web_stb.c")
  file(WRITE "${stb}" "#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb_truetype.h>\n"
    "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
  add_library(web_stb STATIC "${stb}")
  target_include_directories(web_stb PRIVATE "${web_headers}/stb")
  target_link_libraries(deadeye PRIVATE web_stb)
  # SDL's audio calls these from JavaScript; a file keeps the "$" away from the build tool.
  set(js_funcs "${CMAKE_BINARY_DIR}/web_library_funcs.json")
  file(WRITE "${js_funcs}" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  set(content "${CMAKE_SOURCE_DIR}/content")
  file(GLOB_RECURSE content_files CONFIGURE_DEPENDS "${content}/*")
  target_link_options(deadeye PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB
    -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${js_funcs}"
    "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"IDBFS\",\"ENV\",\"ccall\",\"addRunDependency\",\"removeRunDependency\"]"
    --preload-file "${content}@/content")
  set_property(TARGET deadeye APPEND PROPERTY LINK_DEPENDS "${content_files}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL deadeye_web_finish)
