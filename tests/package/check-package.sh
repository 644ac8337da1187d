#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it as a person's machine meets it:
# its contents and dependencies, the unpacked programs run from a temporary root, the desktop
# entry, metainfo, icons, manual pages and bash completion checked by tools we did not write,
# and lintian without errors. scripts/test.sh runs it after the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

export LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8
readonly id=org.tellumar.Tellumar version=1.2.5.0 built="Dec 31 2014"
failures=0
fail() { echo "check-package: $*" >&2; failures=$((failures + 1)); }
expect_eq() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

deb=$(bash scripts/package.sh | tail -n 1)
echo "check-package: $deb"
work=$(mktemp -d "${TMPDIR:-/tmp}/tellumar-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

# -- what the package holds and needs
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/tellumar /usr/bin/tellumar-cli /usr/bin/tellumar-meter-sim \
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/$id.png \
  /usr/lib/udev/rules.d/70-tellumar-meter.rules /usr/share/man/man1/{tellumar,tellumar-cli,tellumar-meter-sim}.1.gz \
  /usr/share/bash-completion/completions/tellumar-cli /usr/share/doc/tellumar/copyright; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
expect_eq "package version" "$version" "$(dpkg-deb --field "$deb" Version)"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6svg6 libc6 fonts-dejavu-core fonts-noto-cjk qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

# -- the unpacked programs, from a temporary root, without a display
root=$work/root
dpkg-deb --extract "$deb" "$root"
home=$work/home
mkdir -p "$home"
clean_env=(env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8)
run() { "${clean_env[@]}" "$@"; }
for program in tellumar tellumar-cli tellumar-meter-sim; do
  expect_eq "$program --version" "$program $version (built $built)" "$(run "$root/usr/bin/$program" --version)"
done
mkdir "$work/documents"
expect_eq "listing of an empty store" "$(printf 'id\tname\tpatient\tlanguage\tunit\tfirst\tlast\tupdated')" \
  "$(run "$root/usr/bin/tellumar-cli" --documents "$work/documents" accounts)"

# The desktop program starts (every library and Qt plugin found), makes the store and, asked to
# end as a logout asks, writes the account file on the way out.
"${clean_env[@]}" QT_QPA_PLATFORM=offscreen "$root/usr/bin/tellumar" >"$work/gui.log" 2>&1 &
gui=$!
store="$home/Documents/QVR/Sorvandix R-Ezazev Udazov"
for _ in $(seq 600); do
  [ -d "$store" ] || ! kill -0 "$gui" 2>/dev/null && break
  sleep 0.1
done
sleep 1
kill -TERM "$gui" 2>/dev/null || true
status=0
wait "$gui" || status=$?
expect_eq "tellumar's exit status after SIGTERM" 0 "$status"
[ -f "$store/Account.pld" ] || fail "tellumar did not write $store/Account.pld: $(cat "$work/gui.log")"

# -- desktop entry, metainfo, icons, manual pages
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/$id.desktop")
compgen -G "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" >/dev/null ||
  fail "the desktop entry's icon '$icon' is not in the package"
# The installed tree, so the metainfo's launchable must name a desktop entry the package ships.
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
for size in 48 128 256; do
  expect_eq "the ${size}px icon" "PNG ${size}x${size}" \
    "$(identify -format '%m %wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")"
done
for page in tellumar tellumar-cli tellumar-meter-sim; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.txt")
  [ -z "$warnings" ] || fail "man $page: $warnings"
  grep -q "^NAME" "$work/$page.txt" || fail "man $page shows no NAME section"
done

# -- bash completion, with the unpacked tellumar-cli on the PATH and one account in the store
run "$root/usr/bin/tellumar-cli" --documents "$work/documents" add-account "Ann Whitfield" >/dev/null
complete_line() {  # prints the completions of a command line whose last word is being typed
  run bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tellumar_cli; printf "%s\n" "${COMPREPLY[@]}"' sh "$root/usr/share/bash-completion/completions/tellumar-cli" "$@"
}
expect_eq "completion of 'rec'" records "$(complete_line tellumar-cli rec)"
expect_eq "completion of 'records --y'" --year "$(complete_line tellumar-cli records --y)"
expect_eq "completion of 'add-account X --language '" "0 1 2" \
  "$(complete_line tellumar-cli add-account X --language '' | xargs)"
expect_eq "completion of an account name" 'Ann\ Whitfield' \
  "$(complete_line tellumar-cli --documents "$work/documents" records A)"
expect_eq "completion of a port" /dev/null "$(complete_line tellumar-cli download X --port /dev/nul)"
mkdir "$work/my documents"
expect_eq "completion of a folder with a space" "$work/my documents" "$(complete_line tellumar-cli --documents "$work/my")"

# -- Debian's own checks
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep '^E:' "$work/lintian.log" || cat "$work/lintian.log")"
grep -E '^[EW]:' "$work/lintian.log" || true

if ((failures)); then
  echo "check-package: $failures failure(s)" >&2
  exit 1
fi
echo "check-package: the package is sound"
