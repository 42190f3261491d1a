# SPDX-License-Identifier: MIT
# Sourced by the scripts that measure the library through a sound server, from the top of
# the checkout. build_measurement_targets TARGET... builds those targets in Release into
# build-listen/: the library and its test programs, without the window.

build_measurement_targets() {
  cmake --preset measure >/dev/null
  cmake --build build-listen -j "$(nproc)" --target "$@" >/dev/null
}
