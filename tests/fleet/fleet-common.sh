# Pieces the fleet test and the fleet benchmark share; sourced, not run.

# Fails (or with skip_code 77, skips) unless every named tool is installed.
fleet_require_tools() {
  local who="$1" code="$2"
  shift 2
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$who: $tool is not installed (scripts/install-deps.sh installs Debian's ansible)"
      exit "$code"
    fi
  done
}

# Stops the processes this script started, by their ids.
fleet_stop() {
  for pid in "$@"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}

# A free loopback port: fleet_free_port udp|tcp.
fleet_free_port() {
  local kind=SOCK_STREAM
  [ "$1" = udp ] && kind=SOCK_DGRAM
  python3 -c "import socket; s=socket.socket(socket.AF_INET, socket.$kind); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}

# Loopback addresses of this run, 127.A.B.x; a password of this run.
fleet_loopback_net() {
  echo "127.$((RANDOM % 200 + 30)).$((RANDOM % 250 + 1))"
}
fleet_password() {
  echo "$1-$(head -c 9 /dev/urandom | base64 | tr -d '/+=')"
}

# The collection as an operator installs it, built and installed under
# $work/collections; Ansible's settings for a run inside $work.
fleet_install_collection() {
  (cd "$source_root/ansible/tarvik/bmc" && ansible-galaxy collection build --force --output-path "$work" >/dev/null)
  ansible-galaxy collection install -p "$work/collections" "$work"/tarvik-bmc-*.tar.gz >/dev/null 2>&1
  export ANSIBLE_COLLECTIONS_PATH="$work/collections"
  export ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_NOCOLOR=1
  export ANSIBLE_LOCAL_TEMP="$work/ansible-local" ANSIBLE_REMOTE_TEMP="$work/ansible-remote"
}
