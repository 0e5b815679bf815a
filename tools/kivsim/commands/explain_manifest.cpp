/*
 * Writes the manifest line that begins a shard of explain's output, and joins shards back into the
 * whole run. MakeManifest collects versions, digests and the line count, and ManifestLine prints
 * them as JSON. For merging, ShardsOf splits a file into manifests and bodies by that line count;
 * MergeShards then compares the run fields of each shard with the first one's and joins the bodies
 * by shard number, without the manifests. A set that does not fit together ends in a UsageError
 * before any text is returned.
 */
#include "explain_manifest.h"

#include <fmt/format.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "sha256.h"
#include "usage_error.h"
#include "version.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The presence of this key is what marks a line as a manifest; its value is the format number. A
// line of results must not have it, or ShardsOf would take that line for the start of the next
// shard.
constexpr const char* kFormatKey = "kivsim_explain_shard";

std::string ReadWhole(const std::string& path) {
    if (path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    }
    // Binary, so that the digest is of the bytes as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(fmt::format("{}: cannot be read", path));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Named(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// The fields that make two shards one run, as (name, value).
std::vector<std::pair<const char*, std::string>> RunFields(const ShardManifest& m) {
    return {{"kivsim", m.kivsim},    {"driver", m.driver},           {"commit", m.commit},
            {"board file", m.board}, {"input set", m.inputs},        {"mode", m.mode},
            {"values", m.values},    {"shards", std::to_string(m.n)}};
}

// False for a line that is no manifest at all (not JSON, not an object, or without the format
// key); throws for one that has the key but a missing or wrong field. `m` may be partly filled
// when it throws.
bool ParseManifest(const std::string& line, ShardManifest& m) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains(kFormatKey)) return false;
    auto text = [&](const char* key) {
        if (!j.contains(key) || !j[key].is_string())
            throw UsageError(fmt::format("the manifest has no \"{}\"", key));
        return j[key].get<std::string>();
    };
    if (!j[kFormatKey].is_number_integer() || j[kFormatKey].get<int>() != kShardFormat)
        throw UsageError(fmt::format("the manifest's format is {}, not this kivsim's ({})",
                                     j[kFormatKey].dump(), kShardFormat));
    m.kivsim = text("kivsim");
    m.driver = text("driver");
    m.commit = text("commit");
    m.board = text("board");
    m.inputs = text("inputs");
    m.mode = text("mode");
    m.values = text("values");
    const std::string shard = text("shard");
    char end = 0;
    // The %c catches trailing text: "2/8" converts two fields and passes, "2/8x" converts three
    // and fails. "0/8" and "9/8" fail by range, and so does any K with an N of 0. MergeShards
    // relies on K being from 1 to N.
    if (std::sscanf(shard.c_str(), "%u/%u%c", &m.k, &m.n, &end) != 2 || m.k == 0 || m.k > m.n)
        throw UsageError(fmt::format("the manifest's shard \"{}\" is not K/N", shard));
    if (!j.contains("lines") || !j["lines"].is_number_unsigned())
        throw UsageError("the manifest has no \"lines\"");
    m.lines = j["lines"].get<size_t>();
    return true;
}

struct ShardText {
    ShardManifest manifest;
    std::string file;
    std::string body;
};

// The shards of one file, in its order.
std::vector<ShardText> ShardsOf(const std::string& path) {
    const std::string text = ReadWhole(path);
    const std::string name = Named(path);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // A text cut in the middle of its last line could still have the promised number of lines,
        // so the missing newline is checked for by itself.
        if (end == std::string::npos) {
            throw UsageError(
                fmt::format("{}: the last line has no end: the shard is cut short", name));
        }
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    if (lines.empty()) throw UsageError(fmt::format("{}: no shard in it", name));
    std::vector<ShardText> out;
    for (size_t i = 0; i < lines.size();) {
        ShardText s{{}, name, ""};
        bool manifest = false;
        try {
            manifest = ParseManifest(lines[i], s.manifest);
        } catch (const UsageError& e) {
            throw UsageError(fmt::format("{}: line {}: {}", name, i + 1, e.what()));
        }
        if (!manifest) {
            throw UsageError(fmt::format(
                "{}: line {} is not a shard's manifest (the first line of kivsim explain "
                "--shard's output)",
                name, i + 1));
        }
        const std::string id = fmt::format("shard {}/{}", s.manifest.k, s.manifest.n);
        size_t got = 0;
        // Steps past the manifest, then takes as many lines as it promises. A manifest met early
        // ends the body, so a short shard is reported as cut short instead of swallowing the next
        // one. Lines beyond the count are left to the outer loop, which refuses them unless they
        // begin a manifest.
        for (++i; got < s.manifest.lines && i < lines.size(); ++got, ++i) {
            ShardManifest next;
            bool again = false;
            try {
                again = ParseManifest(lines[i], next);
            } catch (const UsageError&) {
                // A broken manifest has the format key all the same, so it too ends this body.
                again = true;
            }
            if (again) break;
            s.body += lines[i];
        }
        if (got < s.manifest.lines) {
            throw UsageError(fmt::format("{}: {} is cut short: {} of its {} lines", name, id, got,
                                         s.manifest.lines));
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

ShardManifest MakeManifest(const std::string& board_path, const std::vector<ExplainInput>& inputs,
                           const std::string& mode, size_t values, unsigned k, unsigned n,
                           size_t lines) {
    ShardManifest m;
    m.kivsim = KivsimVersion();
    m.driver = DriverVersion();
    m.commit = kVersionDescribe;
    m.board = "sha256:" + Sha256Hex(board_path.empty() ? "" : ReadWhole(board_path));
    m.mode = mode;
    m.values = values == 0 ? "all" : std::to_string(values);
    // The ids go in by list order, so the same inputs in another order are another run: shards are
    // cut by position in the list.
    std::string set = mode + "\n" + m.values + "\n";
    for (const ExplainInput& in : inputs)
        set += in.id + "\n";
    m.inputs = "sha256:" + Sha256Hex(set);
    m.k = k;
    m.n = n;
    m.lines = lines;
    return m;
}

std::string ManifestLine(const ShardManifest& m) {
    return ordered_json{{kFormatKey, kShardFormat},
                        {"kivsim", m.kivsim},
                        {"driver", m.driver},
                        {"commit", m.commit},
                        {"board", m.board},
                        {"inputs", m.inputs},
                        {"mode", m.mode},
                        {"values", m.values},
                        {"shard", fmt::format("{}/{}", m.k, m.n)},
                        {"lines", m.lines}}
               .dump() +
           "\n";
}

std::string MergeShards(const std::vector<std::string>& files) {
    std::vector<ShardText> shards;
    std::vector<std::string> paths;
    for (const std::string& f : files) {
        if (!f.empty()) paths.push_back(f);
    }
    if (paths.empty()) paths.push_back("-");
    for (const std::string& f : paths) {
        for (ShardText& s : ShardsOf(f))
            shards.push_back(std::move(s));
    }
    // ShardsOf returns at least one shard or throws, so there is a first one. The pointers taken
    // below stay valid because `shards` no longer grows.
    const ShardText& first = shards.front();
    std::map<unsigned, const ShardText*> by_k;
    for (const ShardText& s : shards) {
        const std::string id = fmt::format("shard {}/{}", s.manifest.k, s.manifest.n);
        const auto want = RunFields(first.manifest);
        const auto have = RunFields(s.manifest);
        for (size_t i = 0; i < want.size(); ++i) {
            if (want[i].second == have[i].second) continue;
            throw UsageError(
                fmt::format("{}: {} is of another run than {}'s shard {}/{} (its {} is {}, not {})",
                            s.file, id, first.file, first.manifest.k, first.manifest.n,
                            have[i].first, have[i].second, want[i].second));
        }
        // A second shard of the same number leaves the earlier entry in place, so the message can
        // name the file that holds it.
        const auto [it, fresh] = by_k.emplace(s.manifest.k, &s);
        if (!fresh)
            throw UsageError(
                fmt::format("{}: {} is there twice (also in {})", s.file, id, it->second->file));
    }
    std::vector<std::string> missing;
    for (unsigned k = 1; k <= first.manifest.n; ++k) {
        if (by_k.count(k) == 0) missing.push_back(fmt::format("{}/{}", k, first.manifest.n));
    }
    if (!missing.empty()) {
        std::string list;
        for (const std::string& m : missing)
            list += (list.empty() ? "" : ", ") + m;
        throw UsageError(fmt::format("shard{} {} {} missing", missing.size() == 1 ? "" : "s", list,
                                     missing.size() == 1 ? "is" : "are"));
    }
    std::string out;
    // The map is ordered by shard number, so shards read as 3, 1, 2 come out as 1, 2, 3.
    for (const auto& [k, s] : by_k)
        out += s->body;
    return out;
}

}  // namespace kivsim
