// kivsim_docgen OUTDIR: writes kivsim's man pages (kivsim.1 and
// kivsim-COMMAND.1 for each command) and its completion for bash (kivsim)
// and zsh (_kivsim) into OUTDIR, from the command line kivsim parses with.
#include <cstdio>
#include <fstream>
#include <string>

#include "app.h"
#include "docgen.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "kivsim_docgen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivsim_docgen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    CLI::App app;
    kivsim::Runners runners;
    kivsim::BuildApp(app, runners);
    app.name("kivsim");
    bool ok = WriteFile(dir + "/kivsim.1", kivsim::TopManPage(app));
    for (const CLI::App* sub : app.get_subcommands({})) {
        ok &=
            WriteFile(dir + "/kivsim-" + sub->get_name() + ".1", kivsim::CommandManPage(app, *sub));
    }
    ok &= WriteFile(dir + "/kivsim.bash", kivsim::BashCompletion(app));
    ok &= WriteFile(dir + "/_kivsim", kivsim::ZshCompletion(app));
    return ok ? 0 : 1;
}
