#!/bin/sh
# The ARM64 build's resource compiler, called as CMake calls windres:
#   arm64_windres.sh -O coff [options] <input.rc> <output.obj>
# LLVM's windres rejects LANGUAGE inside the PiPL, so GNU windres compiles
# the text to a .res and llvm-cvtres turns it into an ARM64 object.
set -e
n=$#
i=1
for a; do
    case $i in
        "$n") out=$a ;;
        *) case $a in -O|coff) ;; *) set -- "$@" "$a" ;; esac ;;
    esac
    i=$((i + 1))
done
shift "$n"
x86_64-w64-mingw32-windres -O res "$@" -o "$out.res"
llvm-cvtres-14 /machine:arm64 /nologo "/out:$out" "$out.res" >/dev/null
rm -f "$out.res"
