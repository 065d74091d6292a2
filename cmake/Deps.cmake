# Imported targets for the Debian libraries, found with pkg-config.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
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
