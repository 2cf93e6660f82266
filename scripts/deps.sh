# Installs the Debian packages the build needs when they are missing.
# Sourced by the other scripts; runs apt-get only as root.
tarvox_need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Installing ${missing[*]} ..."
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# What building the programs needs, and running them.
TARVOX_RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev fonts-liberation)
# The card's JACK engine.
TARVOX_RUN_PACKAGES+=(pkg-config libjack-jackd2-dev)
# The Qt desktop talks to the X server directly once, to tell a display
# that cannot be reached from one that can.
TARVOX_RUN_PACKAGES+=(libxcb1-dev)
# The tests and the benchmarks besides.
TARVOX_BUILD_PACKAGES=("${TARVOX_RUN_PACKAGES[@]}" libgtest-dev libbenchmark-dev)
# The desktop smoke tests: a virtual X server and real X input, a private
# session bus for the notification area's host, and the accessibility bus
# with a screen reader's view of it, and the screen reader Orca, whose
# speech a test reads.
TARVOX_DESKTOP_PACKAGES=(xvfb xdotool xauth dbus-daemon dbus-bin at-spi2-core python3-pyatspi orca)
# Notification areas of Debian's own that the icon goes into: an XEmbed
# system tray, and a StatusNotifierItem watcher with a host's bar.
TARVOX_DESKTOP_PACKAGES+=(trayer haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils)
# The check of the installed desktop entries.
TARVOX_DESKTOP_PACKAGES+=(desktop-file-utils)
# A Wayland compositor for the icon's window, and Qt's way onto it.
TARVOX_DESKTOP_PACKAGES+=(weston qt6-wayland)
# The JACK server that the card's JACK tests and its benchmark start.
TARVOX_SOUND_PACKAGES=(jackd2)
# The fuzz harnesses: clang and its libFuzzer runtime.
TARVOX_FUZZ_PACKAGES=(clang libclang-rt-dev)
