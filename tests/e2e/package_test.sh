# The Debian package of the build folder: cpack -G DEB makes
# glim2_<version>_<arch>.deb with both programs, both man pages and the
# README, depending on libnbd and recommending qemu-utils; unpacked with
# dpkg-deb -x, its glim2 runs and names the project's version.
set -euo pipefail
build=$(dirname "$(readlink -f "$1")")
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: package test skipped" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/out/glim2_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"

contents=$(dpkg-deb -c "$deb")
for file in usr/bin/glim2 usr/bin/glim2-undo usr/share/man/man1/glim2.1 usr/share/man/man1/glim2-undo.1 \
  usr/share/doc/glim2/README.md; do
  grep -qE " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libnbd0* ]] || fail "Depends is '$depends', without libnbd"
[ "$(dpkg-deb -f "$deb" Recommends)" = qemu-utils ] || fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)'"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

dpkg-deb -x "$deb" "$work/root"
got=$("$work/root/usr/bin/glim2" --version) || fail "the packaged glim2 --version failed"
[ "$got" = "glim2 $version" ] || fail "the packaged glim2 says '$got', expected 'glim2 $version'"
usage=$("$work/root/usr/bin/glim2-undo" 2>&1 || true)
[[ "$usage" == "Вызов: glim2-undo"* ]] || fail "the packaged glim2-undo says '$usage'"
echo "package: ok"
