#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, Bullet, SQLite, Dear ImGui) with emscripten,
# from Debian's source packages, into PREFIX. Emscripten's own ports download at build time, which
# this build must not rely on.   usage: web/libs.sh CACHE_DIR JOBS
set -euo pipefail
CACHE=$(realpath -m "${1:?cache folder}")
JOBS=${2:-4}
SRC=$CACHE/src
BUILD=$CACHE/build
PREFIX=$CACHE/prefix
LOGS=$CACHE/logs
export NODE_PATH=/usr/share/nodejs   # emcc's JS optimiser finds acorn here (Debian layout)
mkdir -p "$SRC" "$BUILD" "$LOGS"

step() {   # step NAME COMMAND...: runs with its output in logs/NAME.log, shown on failure
    local name=$1 start=$SECONDS; shift
    if ! "$@" > "$LOGS/$name.log" 2>&1; then
        echo "web libraries: $name failed; the end of $LOGS/$name.log:" >&2
        tail -n 40 "$LOGS/$name.log" >&2
        exit 1
    fi
    echo "web libraries: $name ($((SECONDS - start)) s)"
}

sources() {
    cd "$SRC"
    local missing=()
    for p in libsdl2 bullet sqlite3 imgui; do
        ls -d "$SRC"/$p-[0-9]* > /dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] || apt-get source -qq "${missing[@]}"
}
srcdir() { find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -1; }

sdl2() {
    emcmake cmake -S "$(srcdir libsdl2)" -B "$BUILD/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    cmake --build "$BUILD/sdl2" -j "$JOBS"
    cmake --install "$BUILD/sdl2"
}

bullet() {
    emcmake cmake -S "$(srcdir bullet)" -B "$BUILD/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
        -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
        -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON \
        -DINSTALL_CMAKE_FILES=ON
    cmake --build "$BUILD/bullet" -j "$JOBS"
    cmake --install "$BUILD/bullet"
}

sqlite() {
    # The source package is the full tree: its amalgamation is made natively (needs tclsh).
    local a=$BUILD/sqlite-amalgamation
    if [ ! -f "$a/sqlite3.c" ]; then
        mkdir -p "$a"
        (cd "$a" && "$(srcdir sqlite3)/configure" && make -j "$JOBS" sqlite3.c)
    fi
    mkdir -p "$PREFIX/lib" "$PREFIX/include"
    emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
        -c "$a/sqlite3.c" -o "$BUILD/sqlite3.o"
    rm -f "$PREFIX/lib/libsqlite3.a"
    emar rcs "$PREFIX/lib/libsqlite3.a" "$BUILD/sqlite3.o"
    cp "$a/sqlite3.h" "$a/sqlite3ext.h" "$PREFIX/include/"
}

imgui() {
    local s o=$BUILD/imgui f
    s=$(srcdir imgui)
    mkdir -p "$o" "$PREFIX/include/imgui/backends" "$PREFIX/lib/pkgconfig"
    for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo backends/imgui_impl_sdl \
             backends/imgui_impl_opengl3; do
        em++ -O2 -I"$s" -I"$PREFIX/include/SDL2" -c "$s/$f.cpp" -o "$o/$(basename $f).o" &
    done
    wait
    rm -f "$PREFIX/lib/libimgui.a"
    emar rcs "$PREFIX/lib/libimgui.a" "$o"/imgui*.o
    cp "$s"/*.h "$PREFIX/include/imgui/"
    cp "$s"/backends/*.h "$PREFIX/include/imgui/backends/"
    # The header-only pieces the game finds on the host go into the prefix too, so the browser
    # build never searches /usr/include.
    cp -r /usr/include/nlohmann "$PREFIX/include/"
    mkdir -p "$PREFIX/share/cmake" "$PREFIX/include/stb"
    cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
    # Screenshots write PNG files with stb, which the desktop build links through imgui's package.
    cp /usr/include/stb/stb_image_write.h "$PREFIX/include/stb/"
    printf '#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include "stb_image_write.h"\n' > "$o/stb.c"
    emcc -O2 -I"$PREFIX/include/stb" -c "$o/stb.c" -o "$o/stb.o"
    rm -f "$PREFIX/lib/libstb.a"
    emar rcs "$PREFIX/lib/libstb.a" "$o/stb.o"
    cat > "$PREFIX/lib/pkgconfig/imgui.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include/imgui
Name: imgui
Description: Dear ImGui (WebAssembly)
Version: 1.86
Libs: -L\${libdir} -limgui -lstb
Cflags: -I\${includedir} -I\${prefix}/include/stb
PC
}

step sources sources
step sdl2 sdl2
step bullet bullet
step sqlite sqlite
step imgui imgui
