#!/usr/bin/env bash
# Installs the Debian packages that the builds named as arguments need (scripts/debian-packages.txt)
# and that are not installed yet; does nothing when all are there.
set -euo pipefail
list="$(dirname "$0")/debian-packages.txt"
wanted=()
for build in "$@"; do
  line=$(grep -E "^${build}[[:space:]]" "$list") || {
    echo "No build named '$build' in $list" >&2
    exit 2
  }
  read -r -a packages <<<"${line#"$build"}"
  wanted+=("${packages[@]}")
done
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
((${#missing[@]})) || exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  $(printf '%s\n' "${missing[@]}" | sort -u)
