#!/usr/bin/env bash
# Static checks of the collection: ansible-lint's production profile over a
# copy laid out as ansible_collections/tarvik/bmc (ansible-test sanity would
# need a pip download on a fresh machine), failing on any warning too, and
# ansible-doc over the module's and the role's documentation. Exit 77
# (skipped) when the tools are missing.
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
# The folder named ansible_collections itself: ansible-lint's own module
# lookup takes the parent of this path, and resolves the collection's
# module only so (else it warns that it cannot resolve its FQCN).
export ANSIBLE_COLLECTIONS_PATH="$work/ansible_collections" ANSIBLE_LOCAL_TEMP="$work/tmp" HOME="$work"
cd "$work/ansible_collections/tarvik/bmc"

fail() {
  echo "collection lint FAILED: $*"
  exit 1
}
# expect_doc FILE TEXT...: every TEXT shows in the documentation FILE.
expect_doc() {
  local file="$1"
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$file" || { cat "$file"; fail "$(basename "$file") lacks '$text'"; }
  done
}
ansible-doc -t module tarvik.bmc.bmc_firmware >"$work/module.txt"
expect_doc "$work/module.txt" "= image" "- image_checksum" "- port" "default: 623" \
  "check_mode:" "diff_mode:" "platform:" "REQUIREMENTS" "SEE ALSO" "mode: kcs" "mode: usb" \
  "RETURN VALUES" "sample:"
ansible-doc -t role tarvik.bmc.fleet >"$work/role.txt"
expect_doc "$work/role.txt" "ENTRY POINT: main" "ENTRY POINT: report" "= fleet_image" "- fleet_report_csv" \
  "- fleet_port" "- fleet_image_checksum" "= fleet_report_hosts"

ansible-lint --offline --nocolor --profile production >"$work/lint.txt" 2>&1 || {
  cat "$work/lint.txt"
  fail "ansible-lint found violations"
}
cat "$work/lint.txt"
if grep -q "WARNING" "$work/lint.txt"; then
  fail "ansible-lint warned"
fi
