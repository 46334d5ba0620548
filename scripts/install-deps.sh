#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing NimbTV needs.
# Idempotent and non-interactive: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang lld libclang-rt-14-dev
  # Qt 6 and QCoro
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-quick3d-dev qt6-webengine-dev
  qt6-shadertools-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools libqt6opengl6-dev qt6-qpa-plugins
  qt6-websockets-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-dialogs qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtwebengine qml6-module-qtwebchannel qml6-module-qtcore
  qml6-module-quick3d qml6-module-quick3d-helpers qml6-module-qttest qml6-module-qt-labs-platform
  qml6-module-qt5compat-graphicaleffects
  # qmllint (scripts/qmllint.sh) and the QML modules it reads beyond the ones above
  qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-models
  # GStreamer with the Qt 6 video sink
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gl gstreamer1.0-qt6 gstreamer1.0-x
  gstreamer1.0-plugins-base-apps
  # the primary slot's sound server output (the audio output picker)
  gstreamer1.0-pulseaudio
  libglib2.0-dev
  # external tools
  ffmpeg yt-dlp
  # platform libraries
  libsdl2-dev libqrencode-dev libtesseract-dev tesseract-ocr tesseract-ocr-eng libssl-dev
  libx11-dev libxcb1-dev libxtst-dev zlib1g-dev libicu-dev libsimdjson-dev
  # display, fonts and screenshots for GUI tests; the language picker names
  # every language in its own script: CJK (WenQuanYi Micro Hei, 5 MB), Thai, Devanagari
  xvfb xauth xdotool libgl1-mesa-dri mesa-utils fonts-dejavu-core fonts-noto-color-emoji imagemagick
  fonts-wqy-microhei fonts-tlwg-loma fonts-lohit-deva
  # test and benchmark tools
  libgtest-dev libbenchmark-dev chromium chromium-driver wrk slowhttptest libxml2-utils zbar-tools
  strace procps psmisc python3 dbus-daemon dbus-bin fzf iso-codes
  # tmpfs mounts, immutable folders and a second user in the fault tests
  mount e2fsprogs util-linux
  openssl time curl nodejs jq xmltv-util
  librsvg2-bin x11-utils
  # a private sound server with null outputs, and xrandr monitors, for tests
  pulseaudio pulseaudio-utils x11-xserver-utils
  # symbolized sanitizer reports: llvm-symbolizer and the C library's symbols
  llvm libc6-dbg
  # the desktop keyring that holds the credits account's token (tests start their own)
  gnome-keyring libsecret-1-0 libsecret-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
