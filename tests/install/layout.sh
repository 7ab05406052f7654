# Shared by the installation tests: checks of an installed tree below a prefix.
# Sourced; `fail` ends the test with a message.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the test (CTest's code 77) when a tool that scripts/install-deps installs is missing.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            { echo "SKIP: '$tool' is missing; scripts/install-deps installs it"; exit 77; }
    done
}

# Width and height of a PNG file, from its IHDR header.
png_size() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}

# check_layout <root>: every file below <root>/usr in the desktop's usual place, the desktop
# entry and the AppStream data valid and matching, and the program answering on the console
# without any display.
check_layout() {
    local root=$1
    local prefix=$root/usr
    local share=$prefix/share
    local metainfo=$share/metainfo/io.github.quarnetix.Quarnetix.metainfo.xml
    local desktop=$share/applications/quarnetix.desktop

    for file in "$prefix/bin/quarnetix" "$desktop" "$metainfo" \
        "$share/icons/hicolor/scalable/apps/quarnetix.svg" \
        "$share/quarnetix/help/index.html" "$share/quarnetix/help/sites.html" \
        "$share/quarnetix/help/style.css" "$share/man/man1/quarnetix.1.gz" \
        "$share/doc/quarnetix/copyright"; do
        [ -f "$file" ] || fail "missing: $file"
    done
    [ -x "$prefix/bin/quarnetix" ] || fail "the program is not executable"
    # The help pages live in the data folder only, where the installed program looks.
    [ ! -e "$prefix/bin/help" ] || fail "help pages beside the installed program"
    for size in 16 22 24 32 48 64 128 256; do
        local png=$share/icons/hicolor/${size}x${size}/apps/quarnetix.png
        [ -f "$png" ] || fail "missing icon: $png"
        [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
    done

    # Errors and warnings fail; hints (two main categories, as wanted) may stay.
    local out
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    if grep -E ': (error|warning):' <<<"$out"; then fail "desktop entry: $out"; fi
    grep -qx 'Exec=quarnetix %U' "$desktop" || fail "Exec line"
    grep -qx 'Icon=quarnetix' "$desktop" || fail "Icon line"
    for mime in text/plain text/html application/x-php text/css application/javascript \
        application/xml x-scheme-handler/sftp x-scheme-handler/ftp x-scheme-handler/ftps; do
        grep -q "^MimeType=.*$mime;" "$desktop" || fail "MimeType lacks $mime"
    done
    # The whole tree: the AppStream data and the desktop entry it launches.
    appstreamcli validate-tree --no-net "$root" >/dev/null 2>&1 ||
        fail "appstreamcli: $(appstreamcli validate-tree --no-net "$root" 2>&1)"
    grep -q '<launchable type="desktop-id">quarnetix.desktop</launchable>' "$metainfo" ||
        fail "the AppStream data names another desktop entry"

    # Console answers, with no display to talk to.
    local program=$prefix/bin/quarnetix
    local version
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
        fail "--version failed"
    [[ $version =~ ^Quarnetix\ ([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)$ ]] ||
        fail "--version printed: $version"
    # The release in the AppStream data is this build's, in the same words.
    grep -q "<release version=\"${BASH_REMATCH[1]}\"" "$metainfo" ||
        fail "the AppStream release is not ${BASH_REMATCH[1]}"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help | head -1 |
        grep -q '^Usage: quarnetix ' || fail "--help"
    local code=0 stdout stderr
    stderr=$(mktemp)
    stdout=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --bogus a.php \
        2>"$stderr") || code=$?
    [ "$code" = 2 ] || fail "an unknown option ended with $code"
    [ -z "$stdout" ] || fail "an unknown option printed on stdout: $stdout"
    grep -q "^quarnetix: unknown option '--bogus'$" "$stderr" || fail "$(cat "$stderr")"
    grep -q "^Try 'quarnetix --help'" "$stderr" || fail "no hint to --help"
    rm -f "$stderr"
}
