#!/usr/bin/env bash
# Checks the AppStream metadata that software centres read: appstreamcli finds nothing to say about
# it, pedantic hints included; its newest release is the project's version; it names the desktop
# entry that it describes, with the entry's categories.
# usage: check_metainfo.sh <metainfo file> <desktop entry> <version>
set -uo pipefail
metainfo=$1 entry=$2 version=$3
. "$(dirname "$0")/lib.sh"

expect "appstreamcli validate --pedantic finds nothing" appstream_quiet validate "$metainfo"

# The newest release comes first.
released=$(grep -o -m1 '<release [^>]*version="[^"]*"' "$metainfo" | sed 's/.*version="//; s/"$//')
echo "  newest release: $released"
expect "the newest release is version $version" test "$released" = "$version"

expect "it describes $(basename "$entry")" \
    grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo"
categories=$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
listed=$(sed -n 's|.*<category>\(.*\)</category>.*|\1|p' "$metainfo")
expect "its categories are the desktop entry's" test "$listed" = "$categories"

finish
