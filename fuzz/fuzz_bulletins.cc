// A SYSDAT1.DAT image and a USERS.DAT image through BOARDSUM's counting
// and all eight bulletins: each has 22 lines, no NUL byte, and fits the
// writers' 3072-byte buffer.
#include "boardsum/boardsum.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool holds(const std::string& page, char byte) { return std::memchr(page.data(), byte, page.size()) != nullptr; }

// The checks go through the C library's memchr, which is not instrumented,
// so that the fuzzer's time goes to the code under test.
void check_page(const std::string& page)
{
    std::size_t lines = 0;
    const char* at = page.data();
    const char* const end = at + page.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++lines;
        ++at;
    }
    if (lines != 21) std::abort();
    if (holds(page, '\0') || holds(page, '\x1a') || holds(page, '\r')) std::abort();
    if (page.size() > 3072) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // The first byte says how long the SYSDAT1.DAT image is (times two).
    const std::size_t sysdat_size = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 2);
    boardsum::sysdat_image image;
    image.bytes.assign(std::max(sysdat_size, boardsum::sysdat_min_size), 0);  // a short file reads as zeros
    std::copy_n(data + 1, sysdat_size, image.bytes.begin());

    boardsum::board_summary summary;
    boardsum::take_board_texts(summary, image);
    const std::uint8_t* users = data + 1 + sysdat_size;
    const std::size_t records = (size - 1 - sysdat_size) / common::record_size;
    boardsum::record_counter(summary, 1718000000).count_records(users, records);

    check_page(boardsum::system_asc_text(summary, image));
    check_page(boardsum::system_ans_text(summary, image));
    for (auto which : {boardsum::top_five_bulletin::uploads, boardsum::top_five_bulletin::downloads,
                       boardsum::top_five_bulletin::cal_msgs}) {
        check_page(boardsum::top_five_asc_text(which, summary));
        check_page(boardsum::top_five_ans_text(which, summary));
    }
    return 0;
}
