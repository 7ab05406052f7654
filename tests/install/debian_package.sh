#!/usr/bin/env bash
# The Debian package built from the build tree (what `make package` makes): its control data,
# its files unpacked into a scratch root and checked like an installation, and lintian.
set -euo pipefail
build=$1
scratch=$2
. "$(dirname "$0")/layout.sh"
need cpack dpkg-deb dpkg-shlibdeps fakeroot lintian desktop-file-validate appstreamcli python3

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$build" && cpack -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$scratch/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$scratch/quarnetix_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$scratch")"

[ "$(dpkg-deb -f "$deb" Package)" = quarnetix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
# Linked libraries (found by dpkg-shlibdeps) and the ones loaded at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6webenginewidgets6 libqscintilla2-qt6 libcurl4 libssh-4 \
    libqt6keychain1 libqt6webenginecore6-bin libqt6webengine6-data libsecret-1-0; do
    grep -Eq "(^|, )$package[^,]*" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# Every file below /usr, owned by root, no folder writable by others.
listing=$(dpkg-deb -c "$deb")
if grep -v ' \./usr/' <<<"$listing" | grep -v ' \./$'; then fail "files outside /usr"; fi
if grep -v ' root/root ' <<<"$listing"; then fail "files not owned by root"; fi
if grep -E '^d.{7}w' <<<"$listing"; then fail "folders writable by others"; fi

dpkg-deb -x "$deb" "$scratch/root"
check_layout "$scratch/root"

# Errors fail; warnings are shown.
lintian "$deb" >"$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
if grep '^E:' "$scratch/lintian.log"; then fail "lintian reports errors"; fi
echo "Debian package: fine"
