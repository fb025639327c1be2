#!/usr/bin/env bash
# The packages can be rebuilt from their source: a clone of this commit at another path, built
# later, in another time zone and without a compiler cache, makes the same .deb, zip and MSI,
# byte for byte, as build/packages holds. Where they differ, diffoscope says where.
#   tests/packaging/reproducible_test.sh rebuild   makes the clone's packages
#   tests/packaging/reproducible_test.sh compare   compares them with build/packages
# Without an argument it does both. Uncommitted changes are carried into the clone as a commit
# of their own, dated as the last commit.
set -euo pipefail
cd "$(dirname "$0")/../.."
clone="$PWD/build/rebuilt/porvik"

rebuild() {
    local commit index tree
    commit="$(git rev-parse HEAD)"
    # The working tree as the index of a scratch copy has it, untracked files included.
    index="$(mktemp)"
    cp "$(git rev-parse --git-path index)" "$index"
    GIT_INDEX_FILE="$index" git add -A
    tree="$(GIT_INDEX_FILE="$index" git write-tree)"
    rm -f "$index"
    if [[ $tree != "$(git rev-parse 'HEAD^{tree}')" ]]; then
        commit="$(GIT_AUTHOR_NAME=rebuild GIT_AUTHOR_EMAIL=rebuild@localhost \
            GIT_COMMITTER_NAME=rebuild GIT_COMMITTER_EMAIL=rebuild@localhost \
            git commit-tree "$tree" -p HEAD -m "uncommitted changes")"
    fi
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct HEAD)"

    rm -rf "$(dirname "$clone")"
    mkdir -p "$(dirname "$clone")"
    # --shared reaches this repository's objects, the commit of uncommitted changes among them.
    git clone --quiet --shared --no-checkout "$PWD" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"
    local started=$SECONDS
    (cd "$clone" && SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati CCACHE_DISABLE=1 \
        bash scripts/package.sh)
    echo "rebuilt the packages in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
}

compare() {
    local failures=0 first second
    for first in build/packages/*; do
        second="$clone/build/packages/$(basename "$first")"
        if [[ ! -f $second ]]; then
            echo "FAIL: the rebuild made no $(basename "$first")" >&2
            failures=$((failures + 1))
        elif cmp -s "$first" "$second"; then
            echo "same bytes: $(basename "$first")"
        else
            echo "FAIL: $(basename "$first") differs from its rebuild; diffoscope says:" >&2
            timeout 600 diffoscope --text - "$first" "$second" | head -n 400 >&2 || true
            failures=$((failures + 1))
        fi
    done
    ((failures == 0))
}

case ${1:-} in
rebuild) rebuild ;;
compare) compare ;;
"") rebuild && compare ;;
*)
    echo "usage: $0 [rebuild|compare]" >&2
    exit 2
    ;;
esac
