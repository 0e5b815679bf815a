// The programs' entry points. Each main() only calls one of these, so that
// the code behind it is compiled with the rest of the command line's
// library and not again, on its own, for each program.
#pragma once

namespace kivsim {

// kivsim: boots the Kiv driver on a simulated board and reports what it
// did; the exit status as for every command (output.h).
int KivsimMain(int argc, char** argv);

// kivsim_docgen OUTDIR: writes kivsim's man pages (kivsim.1 and
// kivsim-COMMAND.1 for each command) and its completion for bash (kivsim)
// and zsh (_kivsim) into OUTDIR, from the command line kivsim parses with.
int DocgenMain(int argc, char** argv);

}  // namespace kivsim
