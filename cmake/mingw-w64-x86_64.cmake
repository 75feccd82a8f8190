# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and std::mutex need).
#
# The libraries built for Windows (Qt, libxml2, qpdf, ...) live in a prefix of
# their own, made by scripts/windows-build.sh. The prefix is taken from
# QUORVEL_WIN_PREFIX (cache or environment) or, when this file is the copy kept
# inside a prefix (<prefix>/toolchain/), from where the file stands.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT QUORVEL_WIN_PREFIX)
  if(DEFINED ENV{QUORVEL_WIN_PREFIX})
    set(QUORVEL_WIN_PREFIX "$ENV{QUORVEL_WIN_PREFIX}")
  elseif(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../lib/pkgconfig")
    get_filename_component(QUORVEL_WIN_PREFIX "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again: hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(QUORVEL_WIN_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${QUORVEL_WIN_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${QUORVEL_WIN_PREFIX}")
  # pkg-config sees only the Windows libraries (the prefix's and MinGW's zlib), never the
  # machine's own.
  set(ENV{PKG_CONFIG_LIBDIR} "${QUORVEL_WIN_PREFIX}/lib/pkgconfig:/usr/${_mingw}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Programs (moc, rcc, uic, wine) come from the build machine; headers and
# libraries only from the Windows roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
