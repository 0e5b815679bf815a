// kivsim's man pages and completion, as the build wrote them: each command's
// page and both completions name every option the command accepts, the
// pages render, and bash completes commands, options, --only's sections and
// board files as a user at the prompt sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app.h"

namespace {

// Checks the generated man pages and completions in kDir against the command-line parser itself.
// The Docgen fixture builds that parser with kivsim::BuildApp, and OptionNames lists what it
// accepts, so an option added there without regenerated documents fails a test. The pages and the
// zsh file are searched as text, with names passed through Roff for the pages, while bash
// completion is run for real through BashOffers and Shell. The BashCompletion test needs no parser
// and uses a small directory of its own.
const std::string kDir = KIV_DOCGEN_DIR;

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// emptiness or look for text that must be there.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output (and, with "2>&1", error) of a shell command.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "(popen failed)";
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    // The command's exit status is dropped; callers judge by the output alone, which is why they
    // add "2>&1" where an error message must count.
    pclose(p);
    return out;
}

// CLI11 stores names without dashes, so they are put back here. The order is that of the parser,
// with an option's short names before its long ones, and the bash test compares against exactly
// this order.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& s : o->get_snames())
            names.push_back("-" + s);
        for (const std::string& l : o->get_lnames())
            names.push_back("--" + l);
    }
    return names;
}

// The pages write a literal hyphen as \-, so "--fail-on" has to be searched for as "\-\-fail\-on".
std::string Roff(std::string name) {
    std::string out;
    for (char c : name)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// What bash completion offers for the words typed so far; the last word is
// the one being completed.
std::string BashOffers(const std::string& words, const std::string& dir = ".") {
    // Sets the variables bash would set itself on a Tab press, then calls the completion function.
    // For "kivsim --j" COMP_WORDS has two entries and COMP_CWORD is 1, the index of the last. The
    // offers come back joined by single spaces.
    const std::string script = "cd '" + dir + "' && source '" + kDir +
                               "/kivsim.bash' && COMP_WORDS=(" + words +
                               ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && { _kivsim; "
                               "echo \"${COMPREPLY[*]}\"; }";
    // The script goes inside single quotes, and each quote of its own becomes '\'' (close, escaped
    // quote, reopen). Errors from bash are merged into the result, so they break the caller's
    // comparison.
    std::string out = Shell("bash -c '" + [&] {
        std::string quoted;
        for (char c : script)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "' 2>&1");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class Docgen : public ::testing::Test {
  protected:
    void SetUp() override { kivsim::BuildApp(app_, runners_); }
    CLI::App app_;
    kivsim::Runners runners_;
};

TEST_F(Docgen, EachCommandsPageNamesEveryOptionItAccepts) {
    // The empty filter makes CLI11 return all subcommands. Without an argument it returns those
    // parsed from a command line, and as nothing is parsed here the loop would check nothing.
    for (const CLI::App* sub : app_.get_subcommands({})) {
        const std::string page = ReadFile(kDir + "/kivsim-" + sub->get_name() + ".1");
        ASSERT_FALSE(page.empty()) << sub->get_name();
        // The search includes the font marks on both sides, so an option is not taken as
        // documented because a longer name begins with it.
        for (const std::string& name : OptionNames(*sub))
            EXPECT_NE(page.find("\\fB" + Roff(name) + "\\fR"), std::string::npos)
                << "kivsim-" << sub->get_name() << "(1) lacks " << name;
    }
    const std::string top = ReadFile(kDir + "/kivsim.1");
    for (const std::string& name : OptionNames(app_))
        EXPECT_NE(top.find("\\fB" + Roff(name) + "\\fR"), std::string::npos) << name;
    for (const CLI::App* sub : app_.get_subcommands({}))
        EXPECT_NE(top.find("\\fBkivsim\\-" + Roff(sub->get_name()) + "\\fR(1)"), std::string::npos)
            << sub->get_name();
}

TEST_F(Docgen, EveryPageRendersWithoutWarnings) {
    size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
        // The completion scripts lie in the same directory and are no man pages.
        if (entry.path().extension() != ".1") continue;
        ++pages;
        const std::string path = entry.path().string();
        // The order of the redirections matters: standard error goes to the pipe first, and then
        // the page itself is thrown away. The other way round, warnings would vanish too.
        EXPECT_EQ(Shell("MANWIDTH=80 man --warnings -l '" + path + "' 2>&1 >/dev/null"), "")
            << path;
        EXPECT_NE(Shell("MANWIDTH=80 man -l '" + path + "' 2>/dev/null").find("SYNOPSIS"),
                  std::string::npos)
            << path;
    }
    // kivsim(1), one per command and kivfv(1).
    EXPECT_EQ(pages, app_.get_subcommands({}).size() + 2);
}

TEST_F(Docgen, BashOffersEveryOptionOfEachCommand) {
    for (const CLI::App* sub : app_.get_subcommands({})) {
        std::string expected;
        for (const std::string& name : OptionNames(*sub))
            expected += (expected.empty() ? "" : " ") + name;
        // A lone "-" as the last word matches every option name, so the whole list must come back,
        // in the parser's order.
        EXPECT_EQ(BashOffers("kivsim " + sub->get_name() + " -"), expected) << sub->get_name();
    }
    // Before any command: report's options, and the top level's.
    EXPECT_EQ(BashOffers("kivsim --j"), "--json");
    EXPECT_EQ(BashOffers("kivsim --v"), "--version");
    EXPECT_EQ(BashOffers("kivsim explain --j"), "--jobs --json");
}

TEST(BashCompletion, CompletesCommandsSectionsAndBoardFiles) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kivsim-completion-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "boards");
    std::ofstream(dir / "a.json") << "{}";
    std::ofstream(dir / "a.txt") << "";
    struct Case {
        const char* words;
        const char* offered;
    };
    // In a comma-separated list just the part after the last comma is completed, yet each offer
    // repeats what precedes it, because bash replaces the whole word: "summary,s" gives
    // "summary,s3" and "summary,stray".
    const Case cases[] = {
        {"kivsim c", "check compare"},
        {"kivsim --only su", "summary"},
        {"kivsim report --only summary,s", "summary,s3 summary,stray"},
        {"kivsim diff --only post-codes,reg", "post-codes,registers"},
        {"kivsim check a", "a.json"},          // a board file, not a.txt
        {"kivsim compare a", "a.json a.txt"},  // a dump may have any name
        {"kivsim b", "boards"},                // a directory that may hold boards
        {"kivsim report --output a", "a.json a.txt"},
        {"kivsim explain --jobs ", ""},  // a number: nothing to offer
    };
    // A trailing space means a new, still empty word. Bash would drop it when filling the array,
    // so '' is added; otherwise "--jobs" itself would be the word completed.
    for (const Case& c : cases)
        EXPECT_EQ(
            BashOffers(std::string(c.words) + (std::string(c.words).ends_with(' ') ? "''" : ""),
                       dir.string()),
            c.offered)
            << c.words;
    std::filesystem::remove_all(dir);
}

TEST_F(Docgen, ZshNamesEveryOptionOfEachCommand) {
    const std::string zsh = ReadFile(kDir + "/_kivsim");
    // zsh's completion system reads this tag from the first line of the file, so it must stand at
    // the very start.
    ASSERT_EQ(zsh.rfind("#compdef kivsim\n", 0), 0u);
    for (const CLI::App* sub : app_.get_subcommands({})) {
        const size_t start = zsh.find("_kivsim_" + sub->get_name() + "() {");
        ASSERT_NE(start, std::string::npos) << sub->get_name();
        // Cuts out one function, up to the first closing brace alone on a line, so that an option
        // named in another command's function does not count.
        const std::string body = zsh.substr(start, zsh.find("\n}\n", start) - start);
        for (const std::string& name : OptionNames(*sub)) {
            // An option's description follows in brackets, either straight after the name or after
            // "=". Including the bracket keeps a longer name from matching.
            const bool named = body.find(name + "[") != std::string::npos ||
                               body.find(name + "=[") != std::string::npos;
            EXPECT_TRUE(named) << "_kivsim_" << sub->get_name() << " lacks " << name;
        }
    }
    EXPECT_NE(zsh.find("summary notes post-codes"), std::string::npos);
    // With -n zsh parses the script without running it, so any output is a syntax error or a sign
    // that zsh could not be started.
    EXPECT_EQ(Shell("zsh -n '" + kDir + "/_kivsim' 2>&1"), "");
}

}  // namespace
