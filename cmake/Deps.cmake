# Imported targets for the Debian libraries, found with pkg-config.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The window's real size comes from the X server (SDL keeps the size it asked
# for); XTest drives the program in the read-back test.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)   # test peer only
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
# Tremor, the integer Ogg Vorbis decoder. libvorbis, libvorbisfile, SDL_mixer
# and libsndfile export the same symbols: none of them may join a binary that
# has Tremor (Ogg files are encoded by the separate oggenc program).
pkg_check_modules(TREMOR REQUIRED IMPORTED_TARGET vorbisidec ogg)
# libmpg123 is opened at run time (platform/Mp3Decoder); only its presence is checked.
pkg_check_modules(MPG123 REQUIRED libmpg123)
find_program(OGGENC oggenc REQUIRED)
# Crash reports: libdw names functions and source lines. libunwind walks the
# crashed stack through its generic interface in libunwind-x86_64 only:
# linking libunwind itself would put its _Unwind_* functions before the
# compiler's, and every C++ exception would go through them.
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
find_path(UNWIND_INCLUDE_DIR libunwind.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE})
find_library(UNWIND_ARCH_LIBRARY NAMES unwind-${CMAKE_SYSTEM_PROCESSOR} unwind-generic REQUIRED)
add_library(vorn_unwind INTERFACE)
target_include_directories(vorn_unwind INTERFACE ${UNWIND_INCLUDE_DIR})
target_link_libraries(vorn_unwind INTERFACE ${UNWIND_ARCH_LIBRARY})
