# The browser build's libraries: SDL2, SDL2_ttf, SDL2_image, libpng, libogg and libvorbis built for
# WebAssembly by scripts/web/deps.sh, found through their pkg-config files.
set(LIRIK_WEB_DEPS_DEFAULT "$ENV{LIRIK_WEB_DEPS_PREFIX}")
if(NOT LIRIK_WEB_DEPS_DEFAULT)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(LIRIK_WEB_DEPS_DEFAULT "$ENV{XDG_CACHE_HOME}/lirik/web-deps/current")
  else()
    set(LIRIK_WEB_DEPS_DEFAULT "$ENV{HOME}/.cache/lirik/web-deps/current")
  endif()
endif()
set(LIRIK_WEB_DEPS "${LIRIK_WEB_DEPS_DEFAULT}" CACHE PATH
    "Prefix of the libraries built for WebAssembly (scripts/web/deps.sh prints it)")
if(NOT EXISTS "${LIRIK_WEB_DEPS}/lib/pkgconfig/sdl2.pc")
  message(FATAL_ERROR "no WebAssembly libraries at ${LIRIK_WEB_DEPS}: run scripts/web/deps.sh "
                      "(or scripts/web.sh, which runs it)")
endif()
file(REAL_PATH "${LIRIK_WEB_DEPS}" LIRIK_WEB_DEPS_REAL)
# pkg-config's answers stay in the cache, library paths and all: libraries of another build (a
# new recipe or package version) are asked for anew rather than linked from the old folder.
if(NOT LIRIK_WEB_DEPS_ASKED STREQUAL LIRIK_WEB_DEPS_REAL)
  get_cmake_property(lirik_cached CACHE_VARIABLES)
  foreach(v IN LISTS lirik_cached)
    if(v MATCHES "^(pkgcfg_lib_|__pkg_config_checked_)")
      unset(${v} CACHE)
    endif()
  endforeach()
  set(LIRIK_WEB_DEPS_ASKED "${LIRIK_WEB_DEPS_REAL}" CACHE INTERNAL
      "The library prefix pkg-config was last asked about")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${LIRIK_WEB_DEPS_REAL}/lib/pkgconfig:${LIRIK_WEB_DEPS_REAL}/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
# The toolchain looks for libraries only under its root paths.
list(APPEND CMAKE_FIND_ROOT_PATH "${LIRIK_WEB_DEPS_REAL}")
# Every library is static: link what each one needs in turn.
set(PKG_CONFIG_ARGN --static)
