# Sourced by the test scripts. start_unlocked_keyring FOLDER starts a Secret
# Service for the credential tests on the current session bus: an unlocked
# keyring kept in FOLDER, started without a display so it can never show a
# prompt. Without gnome-keyring-daemon the credential tests report the vault
# as unavailable, which they expect.
start_unlocked_keyring() {
  command -v gnome-keyring-daemon >/dev/null || return 0
  eval "$(printf %s kemra-test | env -u DISPLAY XDG_DATA_HOME="$1" XDG_RUNTIME_DIR="$1" \
    gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
}
