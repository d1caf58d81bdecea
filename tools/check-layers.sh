#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every source folder includes only headers of its own folder or of the
# folders of a lower layer. Prints one line per wrong include; exits 1 if there is any.
#   tools/check-layers.sh [source root]   (default: the tree holding this script)
set -euo pipefail
root=$(readlink -f "${1:-$(dirname "$(readlink -f "$0")")/..}")
cd "$root"

# Lowest first; folders on one line are side by side and include nothing of each other.
layers=(
    "hostboard"
    "emulation settings track sketch"
    "model recording report"
    "simulation"
    "windows instruments trackwindow"
    "grading"
    "app cli outilfirmware"
)
# Programs and checks that sit on top of everything.
above_all="tests bench fuzz firmware tools"

declare -A level
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do level[$folder]=$i; done
done

files() { find . -mindepth 1 \( -name 'build*' -o -name '.*' \) -prune -o -type f \( "$@" \) -print | sed 's|^\./||'; }
declare -A by_name
while IFS= read -r header; do
    by_name[${header##*/}]+="$header "
done < <(files -name '*.h' -o -name '*.hpp')

status=0
while IFS=: read -r file name; do
    folder=${file%%/*}
    [[ $file == */* && " $above_all " != *" $folder "* ]] || continue
    if [[ -z ${level[$folder]+x} ]]; then
        echo "$file: folder $folder has no layer in tools/check-layers.sh"
        status=1
        continue
    fi
    # A header beside the including file is its own folder's.
    [[ -f $(dirname "$file")/$name ]] && continue
    for header in ${by_name[${name##*/}]:-}; do
        [[ $header == */"$name" ]] || continue
        target=${header%%/*}
        [[ $target == "$folder" || -z ${level[$target]+x} ]] && continue
        if ((level[$target] >= level[$folder])); then
            echo "$file: includes $header ($target is not below $folder)"
            status=1
        fi
    done
done < <(files -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.ino' | sort |
    xargs -d '\n' sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/;T;F;p' |
    paste -d: - -)
exit $status
