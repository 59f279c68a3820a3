#!/usr/bin/env bash
# Makes the .deb from a finished build, unpacks it and checks what a system would get:
# the control fields, the files (and nothing of the tests), stripped programs, a valid desktop
# entry and manual pages, and the unpacked programs at work on the example thesis, the service
# finding its norvelk-check beside itself as it does in /usr/bin.
#   check_package.sh CPACK BUILD_DIR EXAMPLES_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 examples=$3 version=$4

for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/out/norvelk_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$work/cpack.log"
  echo "FAIL: cpack made no norvelk_*.deb"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields. Depends joins what dpkg-shlibdeps read from the programs with the plugins,
# translations and fonts they load at run time.
[ "$(dpkg-deb -f "$deb" Package)" = norvelk ] || fail "Package is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libc6 zlib1g libopenjp2-7 \
  libjbig2dec0 qt6-translations-l10n qt6-image-formats-plugins fonts-crosextra-carlito; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep"
done
[[ $depends == *libqt6svg6* ]] || fail "Depends lacks the SVG plugin"
for field in Maintainer Section Homepage Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

# The files: the three programs and their data, nothing of the tests, benchmarks or tools.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
cat >"$work/expected" <<'LIST'
/usr/bin/norvelk
/usr/bin/norvelk-check
/usr/bin/norvelk-server
/usr/lib/systemd/system/norvelk-server.service
/usr/share/applications/norvelk.desktop
/usr/share/bash-completion/completions/norvelk-check
/usr/share/doc/norvelk/changelog.gz
/usr/share/doc/norvelk/copyright
/usr/share/icons/hicolor/scalable/apps/norvelk.svg
/usr/share/man/man1/norvelk-check.1.gz
/usr/share/man/man1/norvelk.1.gz
/usr/share/man/man8/norvelk-server.8.gz
/usr/share/man/ru/man1/norvelk-check.1.gz
/usr/share/man/ru/man1/norvelk.1.gz
/usr/share/man/ru/man8/norvelk-server.8.gz
LIST
sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list above (- expected, + packed)"
# The unit is installed, never enabled: nothing under /etc links it into a target.
dpkg-deb -c "$deb" | grep -q 'etc/systemd' && fail "the package enables the service"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst 2>/dev/null | grep -q 'systemctl.*enable' &&
  fail "postinst enables the service"

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in norvelk norvelk-check norvelk-server; do
  readelf -S "$root/usr/bin/$program" | grep -q '\.debug_info' && fail "$program is not stripped"
done
top_entry=$(zcat "$root/usr/share/doc/norvelk/changelog.gz" | head -n 1)
[[ $top_entry == "norvelk ($version) "* ]] || fail "the changelog's newest entry is '$top_entry', not $version"
grep -qx 'ExecStart=/usr/bin/norvelk-server.*' "$root/usr/lib/systemd/system/norvelk-server.service" ||
  fail "the unit does not start /usr/bin/norvelk-server"

# The unit as systemd reads it, pointed at the unpacked program (verify wants an executable there);
# an unknown or misspelt setting is only a message, so any message fails.
if command -v systemd-analyze >/dev/null; then
  mkdir "$work/unit"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/usr/lib/systemd/system/norvelk-server.service" \
    >"$work/unit/norvelk-server.service"
  verify=$(systemd-analyze verify --man=no "$work/unit/norvelk-server.service" 2>&1) || fail "systemd-analyze: $verify"
  [ -z "$verify" ] || fail "systemd-analyze: $verify"
fi

# desktop-file-validate says nothing at all, not even a hint (one main category, for one place in
# the menu).
validate=$(desktop-file-validate "$root/usr/share/applications/norvelk.desktop" 2>&1) ||
  fail "desktop-file-validate: $validate"
[ -z "$validate" ] || fail "desktop entry: $validate"

if command -v groff >/dev/null; then
  for page in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/man/man8/*.gz "$root"/usr/share/man/ru/man[18]/*.gz; do
    warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

# The unpacked norvelk-check on the example thesis, both forms, as the README shows it: remarks
# (exit 1) under a "Файл: " line naming the file as given.
export QT_QPA_PLATFORM=offscreen
for example in thesis.pdf thesis.docx; do
  status=0
  out=$(cd "$examples" && "$root/usr/bin/norvelk-check" --kind bak "$example" 2>"$work/stderr") || status=$?
  [ "$status" -eq 1 ] || fail "norvelk-check --kind bak $example: exit $status, not 1 (remarks)"
  [ "$(head -n 1 <<<"$out")" = "Файл: $example" ] || fail "$example: first line is '$(head -n 1 <<<"$out")'"
  grep -q '^1\. ' <<<"$out" || fail "$example: no numbered remark"
  [ ! -s "$work/stderr" ] || fail "$example: stderr: $(cat "$work/stderr")"
  echo "$out"
done

# The window's --help and --version need no display: no platform, no X or Wayland server.
for option in --help --version; do
  status=0
  out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/norvelk" "$option" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "norvelk $option without a display: exit $status: $out"
done
[[ $(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/norvelk" --version) == *"$version"* ]] ||
  fail "norvelk --version does not print $version"

# The unpacked service, with no --checker: it must find the norvelk-check beside it, as
# /usr/bin/norvelk-server finds /usr/bin/norvelk-check. A checker it cannot run stops its start.
env -u QT_QPA_PLATFORM PATH=/usr/bin:/bin "$root/usr/bin/norvelk-server" --listen 127.0.0.1:0 --jobs 1 \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^norvelk-server: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  fail "norvelk-server did not start: $(cat "$work/server.err")"
else
  health=$(curl -s --max-time 10 "http://127.0.0.1:$port/healthz")
  [[ $health == *'"status":"ok"'* ]] || fail "/healthz answered '$health'"
  answer=$(curl -s --max-time 120 --data-binary @"$examples/thesis.pdf" \
    "http://127.0.0.1:$port/api/check?kind=bak&name=thesis.pdf")
  [[ $answer == *'"outcome": "remarks"'* || $answer == *'"outcome":"remarks"'* ]] ||
    fail "POST /api/check answered '$answer'"
  [[ $answer == *'Файл: thesis.pdf'* ]] || fail "the service's remarks lack 'Файл: thesis.pdf'"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checked"
