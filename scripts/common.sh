# Sourced by the other scripts. They all work from the top of the repository.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Everything that is downloaded or built only to make and run the Windows build.
WIN32_TOOLS=$PWD/build/win32-tools
EMULATOR=$WIN32_TOOLS/qemu-i386

fail() {
    echo "$0: $*" >&2
    exit 1
}

# choose_preset GIVEN ALLOWED...: sets $preset; an empty GIVEN means the first allowed one.
choose_preset() {
    preset=${1:-$2}
    shift
    [[ " $* " == *" $preset "* ]] || fail "unknown build '$preset'; choose one of: $*"
}

# build PRESET [TARGET...]
build() {
    local name=$1
    shift
    cmake --preset "$name"
    cmake --build --preset "$name" ${1:+--target "$@"}
}

# Needs the 32-bit C library, which comes with Wine.
kernel_runs_32_bit_programs() {
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
}
