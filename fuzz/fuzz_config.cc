// BOARDSUM.FIL: whatever the sysop typed, each path is the last whole
// non-comment line that names its file (a line longer than the longest
// path counts as lines of that length).
#include "boardsum/boardsum.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t longest_line = 4095;

// The lines as BOARDSUM walks them, worked out from the line ends: each
// line cut into pieces of longest_line, and a line that fills its last
// piece exactly and has a line end gives one empty piece more.
std::vector<std::string_view> pieces_of(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        const std::string_view line = text.substr(start, ended ? end - start : std::string_view::npos);
        for (std::size_t at = 0; at < line.size(); at += longest_line) pieces.push_back(line.substr(at, longest_line));
        if (line.empty() || (ended && line.size() % longest_line == 0)) pieces.push_back(std::string_view());
        if (!ended) break;
        start = end + 1;
        if (start == text.size()) break;  // a final line end closes the last line
    }
    return pieces;
}

std::string last_naming(const std::vector<std::string_view>& pieces, std::string_view upper, std::string_view lower)
{
    std::string found;
    for (std::string_view piece : pieces) {
        if (!piece.empty() && piece[0] == '*') continue;
        if (piece.find(upper) != std::string_view::npos || piece.find(lower) != std::string_view::npos) found = piece;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    boardsum::board_config config;
    boardsum::parse_config(text, config);
    const std::vector<std::string_view> pieces = pieces_of(text);
    if (config.sysdat_path != last_naming(pieces, "SYSDAT1.DAT", "sysdat1.dat")) std::abort();
    if (config.users_path != last_naming(pieces, "USERS.DAT", "users.dat")) std::abort();
    return 0;
}
