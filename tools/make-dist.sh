#!/usr/bin/env bash
# Lays out the built product in dist/ and packs it as dist/Velka.zip. Run by ./dev dist.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly BUILD=build/windows LICENSES=dist/licenses

copy_programs() {
  cp -r $BUILD/stage/. dist
  cp "$VELKA_DEPS/bin/WebView2Loader.dll" dist
  find dist \( -name '*.exe' -o -name '*.dll' \) ! -name WebView2Loader.dll \
    -exec x86_64-w64-mingw32-strip {} +
}

copy_licenses() {
  cp -r "$VELKA_DEPS/share/licenses" $LICENSES
  rm $LICENSES/googletest
  cp /usr/share/doc/mingw-w64-common/copyright $LICENSES/mingw-w64
  cp /usr/share/doc/gcc-mingw-w64-base/copyright $LICENSES/gcc-runtime
  cp /usr/share/common-licenses/{LGPL-3,GPL-3} $LICENSES
  tail -qn +2 "$VELKA_DEPS"/share/stamps/* | grep -vE '^(googletest|libwine)' >$LICENSES/versions.txt
}

# Qt is linked statically, so its licence asks for the means to link the program again.
copy_relink_kit() {
  local kit=$LICENSES/qt-relink object
  cp -r tools/qt-relink $kit
  mkdir $kit/objects
  cp tools/build-deps.sh $kit
  cp $BUILD/src/{os/libos.a,base/libbase.a} "$VELKA_DEPS/lib/libfmt.a" $kit/objects
  ninja -C $BUILD -t query stage/qt_menu/Velkadial.exe | grep -oE '^ +apps/.*\.(obj|res)$' |
    while read -r object; do cp "$BUILD/$object" "$kit/objects/$(basename "$object" .obj).obj"; done
}

rm -rf dist
mkdir dist
copy_programs
copy_licenses
copy_relink_kit
(cd dist && zip -qr -9 Velka.zip .)
du -h dist/Velka.zip
