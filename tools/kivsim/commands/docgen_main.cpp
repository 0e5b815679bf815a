// kivsim_docgen OUTDIR: writes kivsim's man pages (kivsim.1 and
// kivsim-COMMAND.1 for each command) and its completion for bash (kivsim)
// and zsh (_kivsim) into OUTDIR, from the command line kivsim parses with.
#include "entry.h"

int main(int argc, char** argv) {
    return kivsim::DocgenMain(argc, argv);
}
