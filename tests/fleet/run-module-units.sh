#!/usr/bin/env bash
# Runs module_units.py with the Python that Ansible itself runs on (a
# python3 earlier in PATH may lack Ansible's libraries). Exit 77 (skipped)
# when Ansible is not installed.
# Usage: run-module-units.sh SOURCE_DIR
set -euo pipefail

playbook="$(command -v ansible-playbook || true)"
if [ -z "$playbook" ]; then
  echo "module units skipped: ansible-playbook is not installed"
  exit 77
fi
interpreter="$(head -n 1 "$playbook" | sed -e 's/^#! *//' -e 's/ .*//')"
exec "$interpreter" "$(dirname "$0")/module_units.py" "$1"
