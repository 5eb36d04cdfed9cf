#!/usr/bin/env bash
# Checks the Debian package the build wrote (`cmake --build --preset release --target package`):
# - its files, and nothing else: the program, its helper panneau-ports-io when the tree builds
#   one, the two switch pictures in /usr/lib/panneau-ports, the link in /usr/bin, the desktop
#   entry, the icons, the metainfo, the manual page, the copyright file and the changelog;
# - one version everywhere: the package's, the program's `--version`, the metainfo's release and
#   the manual page's;
# - its dependencies resolve from the archive on this machine and on a machine with no package
#   at all (apt's simulation, with an empty package status);
# - lintian reports no error and no warning; appstreamcli accepts the metainfo; the desktop entry
#   is valid; `man --warnings` shows the manual page without a word.
# Usage: packaging/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}

mapfile -t paquets < <(find "$build" -maxdepth 1 -name 'panneau-ports_*.deb')
if [ "${#paquets[@]}" -ne 1 ]; then
    echo "FAIL: wanted one panneau-ports_*.deb in $build, found ${#paquets[@]}" >&2
    exit 1
fi
paquet=$(realpath "${paquets[0]}")
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
racine=$travail/racine
dpkg-deb -x "$paquet" "$racine"

echecs=0
echec() {
    echo "FAIL: $*" >&2
    echecs=$((echecs + 1))
}
# Runs a command quietly; on failure shows what it said.
verifier() {
    local quoi=$1
    shift
    if ! "$@" >"$travail/sortie" 2>&1; then
        echec "$quoi"
        sed 's/^/    /' "$travail/sortie" >&2
    fi
}

# Files.
version=$(dpkg-deb --field "$paquet" Version)
architecture=$(dpkg-deb --field "$paquet" Architecture)
[ "$(basename "$paquet")" = "panneau-ports_${version}_${architecture}.deb" ] ||
    echec "file name $(basename "$paquet") does not say version $version and $architecture"
dossier=usr/lib/panneau-ports
attendus=(
    "$dossier/panneau-ports" "$dossier/int_on.dib" "$dossier/int_off.dib"
    usr/bin/panneau-ports
    usr/share/applications/panneau-ports.desktop
    usr/share/man/man1/panneau-ports.1.gz
    usr/share/doc/panneau-ports/copyright usr/share/doc/panneau-ports/changelog.gz
)
for taille in 16 32 48 64 128 256; do
    attendus+=("usr/share/icons/hicolor/${taille}x${taille}/apps/panneau-ports.png")
done
metainfo=$(cd "$racine" && find usr/share/metainfo -name '*.metainfo.xml' 2>/dev/null || true)
[ "$(printf '%s\n' "$metainfo" | grep -c .)" -eq 1 ] || echec "wanted one metainfo file: $metainfo"
[ -z "$metainfo" ] || attendus+=("$metainfo")
for f in "${attendus[@]}"; do
    [ -e "$racine/$f" ] || [ -L "$racine/$f" ] || echec "/$f is missing"
done
permis=("${attendus[@]}" "$dossier/panneau-ports-io")
while IFS= read -r f; do
    f=${f#./}
    printf '%s\n' "${permis[@]}" | grep -qxF -- "$f" || echec "/$f should not be in the package"
done < <(cd "$racine" && find . ! -type d)
for programme in panneau-ports panneau-ports-io; do
    f=$racine/$dossier/$programme
    if [ -e "$f" ]; then
        [ -x "$f" ] || echec "/$dossier/$programme is not executable"
        [ -z "$(find "$f" -perm /6000)" ] || echec "/$dossier/$programme is set-user or set-group-ID"
    fi
done
[ "$(readlink "$racine/usr/bin/panneau-ports")" = "../lib/panneau-ports/panneau-ports" ] ||
    echec "/usr/bin/panneau-ports does not lead to /$dossier/panneau-ports"

# One version.
programme_version=$(QT_QPA_PLATFORM=offscreen "$racine/$dossier/panneau-ports" --version || true)
[ "$programme_version" = "panneau-ports $version" ] ||
    echec "the program says '$programme_version', the package $version"
if [ -n "$metainfo" ]; then
    grep -q "<release version=\"$version\"" "$racine/$metainfo" ||
        echec "the metainfo's release is not $version"
fi
zcat "$racine/usr/share/man/man1/panneau-ports.1.gz" | grep -q "^\.TH .*\"panneau-ports $version\"" ||
    echec "the manual page does not say version $version"

# Dependencies.
dpkg-deb --field "$paquet" Depends | grep -qw fonts-dejavu-extra ||
    echec "Depends lacks fonts-dejavu-extra"
verifier "dependencies do not resolve on this machine" apt-get install --simulate "$paquet"
: >"$travail/aucun-paquet"
verifier "dependencies do not resolve on a machine with no package" \
    apt-get install --simulate -o Dir::State::status="$travail/aucun-paquet" "$paquet"

# Debian's, AppStream's and the desktop's own checkers.
verifier "lintian" lintian --fail-on error,warning "$paquet"
if [ -n "$metainfo" ]; then
    verifier "appstreamcli validate" appstreamcli validate --no-net "$racine/$metainfo"
fi
verifier "appstreamcli validate-tree (metainfo, desktop entry)" \
    appstreamcli validate-tree --no-net "$racine"
verifier "desktop-file-validate" \
    desktop-file-validate "$racine/usr/share/applications/panneau-ports.desktop"
page=$racine/usr/share/man/man1/panneau-ports.1.gz
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$travail/man"; then
    echec "man cannot show the manual page"
fi
if [ -s "$travail/man" ]; then
    echec "man --warnings:"
    sed 's/^/    /' "$travail/man" >&2
fi

if [ "$echecs" -ne 0 ]; then
    echo "$echecs check(s) of $(basename "$paquet") failed" >&2
    exit 1
fi
echo "PASS: $(basename "$paquet"): files, version $version, dependencies, lintian, appstreamcli," \
    "desktop entry, manual page"
