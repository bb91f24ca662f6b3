#!/usr/bin/env bash
# Static checks of the collection: ansible-lint over a copy laid out as
# ansible_collections/tarvik/bmc (ansible-test sanity would need a pip
# download on a fresh machine), and ansible-doc over the module's
# documentation. Exit 77 (skipped) when the tools are missing.
# Usage: lint-collection.sh SOURCE_DIR
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
for tool in ansible-lint ansible-doc; do
  if ! command -v "$tool" >/dev/null; then
    echo "collection lint skipped: $tool is not installed (scripts/install-deps.sh installs Debian's ansible-lint)"
    exit 77
  fi
done
work="$(mktemp -d /tmp/tarvik-lint.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ansible_collections/tarvik"
cp -r "$source_dir/ansible/tarvik/bmc" "$work/ansible_collections/tarvik/bmc"
export ANSIBLE_COLLECTIONS_PATH="$work" ANSIBLE_LOCAL_TEMP="$work/tmp" HOME="$work"
cd "$work/ansible_collections/tarvik/bmc"
ansible-doc -t module tarvik.bmc.bmc_firmware >"$work/doc.txt"
grep -q "no_log\|password" "$work/doc.txt"
ansible-lint --offline --nocolor --profile production
