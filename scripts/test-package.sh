#!/usr/bin/env bash
# Tests what a host's developer is given: an installed tree and a host built
# against it with find_package and with pkg-config, the Debian packages
# (their layout, and installed into a throwaway root with dpkg -i), and the
# Windows zip with a MinGW host linked by its import libraries, under wine.
#
#   scripts/test-package.sh [linux] [windows]      both when none is named
#
# Exits 77 (skipped) when a part cannot run here: the Windows part without
# MinGW-w64 or wine, dpkg -i without root (after the rest of the Linux
# part has passed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
parts=("$@")
((${#parts[@]})) || parts=(linux windows)
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/mimereader-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

note() { printf 'test-package: %s\n' "$*"; }
die() { printf 'test-package: FAILED: %s\n' "$*" >&2; exit 1; }
# Runs a command with its output kept back unless it fails.
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; die "$*"; }; }

version_part() { sed -n "s/^#define MIMEREADER_VERSION_$1 \([0-9]*\)$/\1/p" include/mimereader.h; }
major=$(version_part MAJOR)
version=$major.$(version_part MINOR).$(version_part PATCH)
sample=$root/samples/multipart-attachment.eml
declare -A exports=([mimereader]="mimeAllocateContext mimeFillBuffer mimeFreeContext mimeGetReaderInterface mimeHotspotHit mimeInitDoc"
                    [zqbase64]="munpkmain")

# The runtime files of both libraries in DIR: libX.so.MAJOR.MINOR.PATCH,
# its SONAME link libX.so.MAJOR, and only the entry points exported.
check_runtime_libraries() { # DIR
  local lib file
  for lib in mimereader zqbase64; do
    file=$1/lib$lib.so.$version
    [[ -f $file && ! -L $file ]] || die "no $file"
    [[ $(readlink "$1/lib$lib.so.$major") == lib$lib.so.$version ]] ||
      die "$1/lib$lib.so.$major is not a link to lib$lib.so.$version"
    readelf -d "$file" | grep -q "Library soname: \[lib$lib.so.$major\]" ||
      die "$file: SONAME is not lib$lib.so.$major"
    [[ $(nm -D --defined-only "$file" | awk '{print $3}' | sort | xargs) == "${exports[$lib]}" ]] ||
      die "$file exports $(nm -D --defined-only "$file" | awk '{print $3}' | xargs), not ${exports[$lib]}"
  done
}

check_dev_links() { # DIR
  local lib
  for lib in mimereader zqbase64; do
    [[ $(readlink "$1/lib$lib.so") == lib$lib.so.$major ]] || die "$1/lib$lib.so is not a link to lib$lib.so.$major"
  done
}

# A run of the package host: the sample's text and label shown, and the
# file its click delivered equal to the one the build tree's mimeview saves.
reference=$work/reference.png
check_host_run() { # OUTPUT SAVED
  grep -q '^Subject: Colour swatch for the cover' "$1" || die "the host did not show the message ($1)"
  grep -q '^\[hotspot 0\] ATTACHMENT 1 ' "$1" || die "the host did not show the label ($1)"
  cmp -s "$2" "$reference" || die "the file the host was sent differs from mimeview's ($2)"
}

# The package host (tests/package) configured with the CMake arguments
# given, built in $work/NAME-host, and its run checked.
check_package_host() { # NAME WHAT cmake-args...
  local name=$1 what=$2; shift 2
  local dir=$work/$name-host
  quiet cmake -S tests/package -B "$dir" -G Ninja "$@"
  quiet cmake --build "$dir" -j "$jobs"
  "$dir/host" "$(cat "$dir/decoder.txt")" "$sample" "$work/$name.png" >"$work/$name.txt" ||
    die "the $what host failed"
  check_host_run "$work/$name.txt" "$work/$name.png"
}

# An installed mimeview: it loads the libraries of its own tree, under
# PREFIX, and shows the sample as the build tree's mimeview does.
check_mimeview() { # PREFIX
  local out=$work/version.txt
  "$1/bin/mimeview" --version >"$out" || die "$1/bin/mimeview --version failed"
  grep -q "^reader library: $1/lib/.*libmimereader.so.$major\$" "$out" ||
    die "$1/bin/mimeview does not load the reader of its tree: $(cat "$out")"
  "$1/bin/mimeview" --color=never "$sample" >"$work/shown.txt" || die "$1/bin/mimeview failed"
  cmp -s "$work/shown.txt" "$work/shown-build.txt" || die "$1/bin/mimeview shows the sample differently"
}

linux() {
  note "install into a temporary prefix"
  quiet cmake --preset default
  quiet cmake --build --preset default -j "$jobs"
  local mv=build/tools/mimeview/mimeview
  "$mv" -q --extract=1 -o "$reference" "$sample"
  "$mv" --color=never "$sample" >"$work/shown-build.txt"
  local prefix=$work/prefix
  quiet cmake --install build --prefix "$prefix"
  local f
  for f in bin/mimeview include/mimereader.h lib/pkgconfig/mimereader.pc \
           lib/cmake/mimereader/mimereaderConfig.cmake \
           lib/cmake/mimereader/mimereaderConfigVersion.cmake \
           share/bash-completion/completions/mimeview share/zsh/vendor-completions/_mimeview; do
    [[ -f $prefix/$f ]] || die "not installed: $f"
  done
  check_runtime_libraries "$prefix/lib"
  check_dev_links "$prefix/lib"
  check_mimeview "$prefix"

  note "a host built with find_package"
  check_package_host cmake find_package -DCMAKE_PREFIX_PATH="$prefix"
  grep -q "^mimereader_DIR:PATH=$prefix/" "$work/cmake-host/CMakeCache.txt" ||
    die "find_package did not take the installed package"

  note "a host built with pkg-config"
  local pc=(env PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config)
  [[ $("${pc[@]}" --modversion mimereader) == "$version" ]] || die "pkg-config: wrong version"
  # shellcheck disable=SC2046 # the flags are words
  cc -std=c11 -Wall -Wextra -Wpedantic -Werror tests/package/host.c \
     $("${pc[@]}" --cflags --libs mimereader) -o "$work/pc-host" || die "the pkg-config host does not build"
  LD_LIBRARY_PATH=$("${pc[@]}" --variable=libdir mimereader) \
    "$work/pc-host" "$("${pc[@]}" --variable=decoder mimereader)" "$sample" "$work/pc.png" \
    >"$work/pc.txt" || die "the pkg-config host failed"
  check_host_run "$work/pc.txt" "$work/pc.png"

  note "a host that adds the project with add_subdirectory"
  check_package_host sub add_subdirectory -DMIMEREADER_SOURCE_DIR="$root"

  note "Debian packages"
  quiet cmake --preset deb
  quiet cmake --build --preset deb -j "$jobs"
  rm -rf build-deb/packages
  quiet cpack --preset deb
  local triplet; triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  local libdir=usr/lib/$triplet
  local runtime=(build-deb/packages/libmimereader${major}_"$version"-*.deb)
  local dev=(build-deb/packages/libmimereader-dev_"$version"-*.deb)
  local tool=(build-deb/packages/mimeview_"$version"-*.deb)
  local deb
  for deb in "${runtime[0]}" "${dev[0]}" "${tool[0]}"; do [[ -f $deb ]] || die "no package $deb"; done
  # Every install rule belongs to one of the three.
  local all=(build-deb/packages/*.deb)
  ((${#all[@]} == 3)) || die "packages besides the three: ${all[*]}"
  # What each package holds: the unversioned links and the header belong
  # to -dev alone.
  contents() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sort | xargs; }
  [[ $(contents "${runtime[0]}") == "./$libdir/libmimereader.so.$major ./$libdir/libmimereader.so.$version ./$libdir/libzqbase64.so.$major ./$libdir/libzqbase64.so.$version" ]] ||
    die "${runtime[0]} holds $(contents "${runtime[0]}")"
  for f in "./usr/include/mimereader.h" "./$libdir/libmimereader.so" "./$libdir/pkgconfig/mimereader.pc" \
           "./$libdir/cmake/mimereader/mimereaderConfig.cmake"; do
    [[ " $(contents "${dev[0]}") " == *" $f "* ]] || die "${dev[0]} lacks $f"
  done
  [[ " $(contents "${tool[0]}") " == *" ./usr/bin/mimeview "* ]] || die "${tool[0]} lacks usr/bin/mimeview"
  [[ " $(contents "${tool[0]}") " == *" ./usr/share/bash-completion/completions/mimeview "* ]] ||
    die "${tool[0]} lacks the bash completion"
  [[ $(dpkg-deb -f "${tool[0]}" Depends) == *"libmimereader$major (= $version-"* ]] ||
    die "mimeview does not depend on its runtime package"

  local unpacked=$work/unpacked
  for deb in "${runtime[0]}" "${dev[0]}" "${tool[0]}"; do dpkg -x "$deb" "$unpacked"; done
  check_runtime_libraries "$unpacked/$libdir"
  check_dev_links "$unpacked/$libdir"
  check_mimeview "$unpacked/usr"

  if [[ $(id -u) -ne 0 ]]; then
    note "SKIPPED: dpkg -i into a throwaway root needs root"
    skipped=1
    return
  fi
  # A throwaway root with a copy of this system's package database, so the
  # dependencies are checked against what a Debian system has.  The
  # maintainer scripts (ldconfig) run outside it, as they cannot inside.
  note "dpkg -i into a throwaway root"
  local target=$work/root
  mkdir -p "$target/var/lib" "$target/var/log"
  cp -a /var/lib/dpkg "$target/var/lib/"
  rm -f "$target"/var/lib/dpkg/lock*
  quiet dpkg --root="$target" --log="$target/var/log/dpkg.log" --force-script-chrootless \
    -i "${runtime[0]}" "${dev[0]}" "${tool[0]}"
  local package
  for package in "libmimereader$major" libmimereader-dev mimeview; do
    [[ $(dpkg-query --admindir="$target/var/lib/dpkg" -W -f='${Status}' "$package") == "install ok installed" ]] ||
      die "$package is not installed in the throwaway root"
  done
  check_mimeview "$target/usr"
  check_package_host deb "-dev package's" -DCMAKE_PREFIX_PATH="$target/usr"
}

windows() {
  local tool
  for tool in i686-w64-mingw32-gcc i686-w64-mingw32-objdump wine wineserver unzip; do
    command -v "$tool" >/dev/null || { note "SKIPPED: the Windows zip needs $tool"; skipped=1; return; }
  done
  note "Windows zip"
  quiet cmake --preset win32
  quiet cmake --build --preset win32 -j "$jobs"
  rm -rf build-win/packages
  quiet cpack --preset win32
  local tree=$work/win/mimereader-$version-win32 f
  quiet unzip -d "$work/win" "build-win/packages/mimereader-$version-win32.zip"
  for f in bin/mimereader.dll bin/zqbase64.dll bin/mimeview.exe bin/mimeviewer.exe lib/libmimereader.dll.a \
           lib/mimereader.lib lib/mimereader.def include/mimereader.h README.md; do
    [[ -f $tree/$f ]] || die "the zip lacks $f"
  done
  # The viewer says it is DPI-aware per monitor, in its manifest.
  grep -q 'PerMonitorV2' "$tree/bin/mimeviewer.exe" || die "mimeviewer.exe has no per-monitor DPI manifest"
  # The DLL as shipped (stripped) keeps its names and ordinals.
  quiet cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL="$tree/bin/mimereader.dll" \
    "-DEXPORTS=mimeGetReaderInterface=26;mimeAllocateContext=27;mimeFillBuffer=28;mimeFreeContext=29;mimeHotspotHit=30;mimeInitDoc=31" \
    -P tests/wine/check_dll.cmake

  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  unset DISPLAY WAYLAND_DISPLAY
  # The reference file comes from the Linux build tree's mimeview.
  [[ -f $reference ]] || { quiet cmake --preset default; quiet cmake --build --preset default -j "$jobs"
    build/tools/mimeview/mimeview -q --extract=1 -o "$reference" "$sample"; }
  # Linked by each import library, with no stdcall fixups (warnings fail),
  # and through the zip's CMake package; run beside the DLLs.
  local implib
  for implib in libmimereader.dll.a mimereader.lib cmake; do
    if [[ $implib == cmake ]]; then
      note "a MinGW host built with find_package, under wine"
      quiet cmake -S tests/package -B "$work/win-cmake" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -Dmimereader_DIR="$tree/lib/cmake/mimereader" "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--fatal-warnings -static-libgcc"
      quiet cmake --build "$work/win-cmake"
      cp "$work/win-cmake/host.exe" "$tree/bin/host.exe"
    else
      note "a MinGW host linked with lib/$implib, under wine"
      i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$tree/include" \
        tests/package/host.c "$tree/lib/$implib" -Wl,--fatal-warnings -static-libgcc \
        -o "$tree/bin/host.exe" || die "the MinGW host does not link with $implib"
    fi
    (cd "$tree/bin" && wine host.exe zqbase64.dll "Z:$sample" "Z:$work/win.png") \
      | tr -d '\r' >"$work/win.txt" || die "the MinGW host failed under wine ($implib)"
    check_host_run "$work/win.txt" "$work/win.png"
    rm -f "$work/win.png"
  done
  wine "$tree/bin/mimeview.exe" --version | tr -d '\r' >"$work/version.txt" || die "mimeview.exe --version failed"
  grep -qi '^reader library: .*mimereader.dll$' "$work/version.txt" || die "mimeview.exe: $(cat "$work/version.txt")"
  # The viewer window beside only the zip's DLLs, on this fresh prefix.
  if command -v xvfb-run >/dev/null; then
    note "mimeviewer.exe from the zip, under xvfb-run wine"
    # Not the server of the console runs above: its desktop has no display.
    wineserver -w
    # The test build of the same window beside them answers the driver's
    # questions; the zip's own mimeviewer.exe is checked as shipped.
    [[ ! -e $tree/bin/mimeviewer-test.exe ]] || die "the zip holds the viewer's test build"
    cp build-win/tools/mimeviewer/mimeviewer-test.exe "$tree/bin/"
    MIME_TEST_CJK_FONT=$(grep '^MIME_CJK_FONT:' build-win/CMakeCache.txt | cut -d= -f2-) \
      xvfb-run -a -s "-screen 0 1024x768x24" wine build-win/tests/wine/viewer_driver.exe \
      "$tree/bin" "$work/viewer" | tr -d '\r' >"$work/viewer.txt" ||
      die "mimeviewer.exe from the zip: $(grep -v '^ok' "$work/viewer.txt")"
  else
    note "SKIPPED: mimeviewer.exe from the zip needs xvfb-run"
  fi
  wineserver -k 2>/dev/null || true # only this prefix's server
}

skipped=0
for part in "${parts[@]}"; do
  case $part in
    linux|windows) "$part" ;;
    *) die "unknown part $part (linux, windows)" ;;
  esac
done
if ((skipped)); then exit 77; fi
note "passed"
