// Shards that check themselves: the first line of every shard explain
// writes is a manifest saying which run it belongs to (the versions and
// commit of the kivsim that wrote it, digests of the board file and of the
// input set, the mode) and which shard it is, with the number of lines that
// follow it. Merging checks that a set of shards is one run, complete and
// without duplicates, and writes the whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "explain.h"

namespace kivsim {

inline constexpr int kShardFormat = 1;

struct ShardManifest {
    std::string kivsim, driver, commit;
    std::string board;   // "sha256:..." of the board file (of no bytes: the built-in board)
    std::string inputs;  // "sha256:..." of the input set, the mode and the values
    std::string mode;    // "inputs" or "pairs"
    std::string values;  // "all" or the number of alternatives per input
    unsigned k = 0, n = 0;
    size_t lines = 0;  // the lines that follow the manifest
};

// The manifest of shard k of n of a run, for `lines` lines of output.
ShardManifest MakeManifest(const std::string& board_path, const std::vector<ExplainInput>& inputs,
                           const std::string& mode, size_t values, unsigned k, unsigned n,
                           size_t lines);
// The manifest as the one line of JSON that begins a shard.
std::string ManifestLine(const ShardManifest& m);

// The whole of a run from its shards: the files ("-" standard input), each
// holding one shard or more in any order. Throws UsageError naming a shard
// that is missing, is there twice, belongs to another run or is cut short.
std::string MergeShards(const std::vector<std::string>& files);

}  // namespace kivsim
