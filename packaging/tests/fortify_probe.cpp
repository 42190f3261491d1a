// SPDX-License-Identifier: MIT
// Built with the project's flags: a read of a run-time length into a buffer of known
// size, which FORTIFY turns into its checked variant.
#include <unistd.h>

int main(int argc, char **)
{
    char buffer[16];
    return read(0, buffer, static_cast<size_t>(argc)) < 0;
}
