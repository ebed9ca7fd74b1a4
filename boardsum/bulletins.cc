// The eight bulletins: SYSTEM, UPLOADS, DNLOADS and CAL_MSGS, each drawn
// with code page 437 box and shade characters (.ASC) and again with ANSI
// colour (.ANS). Every page is 22 lines, the last without a line end.
#include "boardsum/boardsum.h"

#include "common/frame.h"
#include "platform/file.h"

#include <new>

namespace boardsum {

namespace {

// Code page 437 pieces.
constexpr unsigned char top_left = 0xDA, tee_down = 0xC2, top_right = 0xBF, tee_right = 0xC3, cross = 0xC5,
                        tee_left = 0xB4, bottom_left = 0xC0, tee_up = 0xC1, bottom_right = 0xD9, block = 0xDB;

/// Room for one bulletin's text, as the writers always had.
constexpr std::size_t text_buffer_size = 3072;

// Builds one bulletin's text left to right in a single string; every drawing call appends and
// returns the page, so a whole picture line is one chain of calls ending in end(). A page is meant
// to be used once: take() moves the text out.
class page {
public:
    /// A byte of code page 437 (a box, a shade, a blank), count times.
    page& glyph(unsigned char byte, std::size_t count = 1)
    {
        // Each count byte is stored as a char, so bytes above 0x7F, such as the box pieces, land
        // in the string unchanged.
        text_.append(count, static_cast<char>(byte));
        return *this;
    }
    page& text(std::string_view words)
    {
        text_.append(words);
        return *this;
    }
    // Only ESC itself is added here; the callers pass the rest, such as "[37m", so ANSI sequences
    // in the drawing read without the escape byte.
    page& esc(std::string_view sequence)
    {
        text_ += '\x1b';
        text_.append(sequence);
        return *this;
    }
    page& blanks(std::size_t count) { return glyph(' ', count); }
    page& shade_in() { return glyph(0xB0).glyph(0xB1).glyph(0xB2); }   // light to dark
    page& shade_out() { return glyph(0xB2).glyph(0xB1).glyph(0xB0); }  // dark to light
    // Only "\n" is added; the last line of every page is finished without end(), so the file has
    // no trailing line end.
    page& end() { return text("\n"); }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// A text from SYSDAT1.DAT or USERS.DAT as a bulletin shows it: a line end,
// a Ctrl-Z or an ESC would break the page's lines, end the file early for
// DOS readers, or start an ANSI sequence of the caller's own, so each
// becomes a blank. Every other byte is a code page 437 character and stays.
std::string shown(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\x1a' || c == '\x1b') c = ' ';
    return out;
}

// Centred in width columns: p blanks each side, the odd blank on the right.
// visible is the length without ESC sequences.
std::string centred(std::string_view text, std::size_t visible, int width)
{
    // The side padding is (width - visible) / 2. For example, a 21-column text in width 40 gets 9
    // blanks on each side, which makes 39, and since 21 is odd one more blank gives 40.
    const int length = static_cast<int>(visible);
    const int pad = (width - length) / 2;
    std::string out;
    // When the text is as wide as the field or wider, pad is zero or negative (C++ division
    // truncates toward zero) and no side blanks are added; the text then runs past the field.
    if (pad > 0) out.append(static_cast<std::size_t>(pad), ' ');
    out.append(text);
    if (pad > 0) out.append(static_cast<std::size_t>(pad), ' ');
    const bool odd = length % 2 != 0;
    // The odd blank is tied to these two widths only. At 40 an odd length leaves one column short;
    // at 33 an even length does, for example 20 gives 6 + 20 + 6 = 32, plus one makes 33. Any
    // other width never gets the extra blank.
    if ((width == 40 && odd) || (width == 33 && !odd)) out += ' ';
    return out;
}

std::string padded(std::string text, std::size_t width)
{
    // Pads only and never cuts: a longer text is returned whole and widens its line.
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string number_field(std::int32_t value, bool kilobytes = false)
{
    // The value and its optional "k" together fill ten columns, for example 1234 kilobytes gives
    // "1234k" and five blanks. An eleven-character value such as -2147483648 pushes the rest of
    // the line one column right.
    return padded(std::to_string(value) + (kilobytes ? "k" : ""), 10);
}

std::string first_chars(std::string text, std::size_t count)
{
    if (text.size() > count) text.resize(count);
    return text;
}

// Each part keeps at most three characters, so 2 and 15 give "2.15", while a major number of 12345
// shows as "123". The whole string is at most seven columns.
std::string version_number(const sysdat_image& image)
{
    return first_chars(std::to_string(image.version_major()), 3) + "." +
           first_chars(std::to_string(image.version_minor()), 3);
}

// Cutting the name to 32 bytes before adding ", Sysop" (7 characters) keeps the line at 39 columns
// at most, inside the 40-column centred field.
std::string sysop_text(const board_summary& summary) { return shown(first_chars(summary.sysop_name, 32)) + ", Sysop"; }

// Writes one bulletin file in text mode and says how it went.
void write_bulletin(std::string_view file_name, std::string_view shown_name, const std::string& text)
{
    // A bulletin that is a link is written where it points: the sysop
    // names the bulletins and may keep them elsewhere on purpose. A pipe or
    // a device in a bulletin's place is refused by the open.
    platform::open_options options;
    // Truncation makes a rerun replace the whole bulletin; without it a shorter new page would
    // leave the tail of the old one in the file.
    options.access = platform::access::write_only;
    options.create = true;
    options.truncate = true;
    // Text mode is requested so the "\n" line ends of the page text are written as the files' line
    // ends.
    options.text = true;
    platform::file out = common::open_file(file_name, options);
    if (!out) {
        common::print("Cannot create " + std::string(shown_name) + "\n");
        return;
    }
    // A close can fail too (a full network share): only a bulletin that is
    // on disk is called created.
    const bool written = out.write(text) >= 0;
    const bool closed = out.close();
    if (written && closed) common::print(std::string(shown_name) + " Created\n");
    else common::print("Unable to write to " + std::string(shown_name) + "\n\n");
}

// The text buffer each writer takes before it touches a file.
bool take_text_buffer(std::string& buffer)
{
    try {
        // Reserving is the only step that can throw here; bad_alloc is turned into false so the
        // writer can print its message and return before opening anything.
        buffer.reserve(text_buffer_size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A page copied into the writer's buffer, whose storage was had before any
// file was touched (a move would throw that storage away).
const std::string& in_buffer(std::string& buffer, const std::string& page)
{
    // assign copies into the reserved storage when the page fits, and the returned reference is
    // what write_bulletin reads. The .ANS copy overwrites the .ASC one, so each write must finish
    // before the next page is copied in.
    buffer.assign(page.data(), page.size());
    return buffer;
}

constexpr int writer_ok = 0;
// The value the header gives as the writers' result when the text buffer cannot be had.
constexpr int writer_no_memory = 40;

}  // namespace

// The pages are drawn a line of code a line of the picture.
// clang-format off
std::string system_asc_text(const board_summary& s, const sysdat_image& image)
{
    // These three lines are centred in 33 columns. The fixed words take 23, 16 and 21 columns;
    // with a version of at most 7, a 9-byte date and a count of at most 11 characters, each line
    // stays within 33.
    const std::string version = "Running TRIBBS Version " + version_number(image);
    const std::string start = "BBS Start Date: " + shown(image.start_date());
    const std::string bbs_name = shown(s.bbs_name);
    const std::string calls = "Total Calls to Date: " + std::to_string(image.total_calls());
    const std::string sysop = sysop_text(s);
    page p;
    // Every picture line is 79 columns: a side piece, 77 columns, and a side piece. Here that is 1
    // + 13 + 3 + 44 + 3 + 14 + 1.
    p.glyph(top_left).glyph(tee_down, 13).shade_in().glyph(block, 44).shade_out().glyph(tee_down, 14).glyph(top_right)
        .end();
    // The name sits inside a 44-block run: a block, a blank, 40 centred columns, a blank and a
    // block, so it lines up with the 44 blocks drawn above and below.
    p.glyph(tee_right).glyph(cross, 13).shade_in().glyph(block).text(" ").text(centred(bbs_name, bbs_name.size(), 40))
        .text(" ").glyph(block).shade_out().blanks(4).glyph(cross, 10).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 13).shade_in().glyph(block).text(" ").text(centred(sysop, sysop.size(), 40))
        .text(" ").glyph(block).shade_out().blanks(4).glyph(cross, 10).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 13).shade_in().glyph(block, 44).shade_out().blanks(4).glyph(cross, 10)
        .glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 17).blanks(50).glyph(cross, 10).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    // The title takes 3 + 10 + 17 + 10 + 3 = 43 columns, and 34 crosses fill the line out to 79.
    p.glyph(tee_right).shade_in().glyph(block, 10).text(" BBS Information ").glyph(block, 10).shade_out()
        .glyph(cross, 34).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" ").text(centred(version, version.size(), 33)).text(" ")
        .glyph(block).shade_out().blanks(4).glyph(cross, 30).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" ").text(centred(start, start.size(), 33)).text(" ").glyph(block)
        .shade_out().text(" ").shade_in().glyph(block, 6).text(" Transfers ").glyph(block, 6).shade_out()
        .glyph(cross, 4).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" ").text(centred(calls, calls.size(), 33)).text(" ").glyph(block)
        .shade_out().text(" ").shade_in().glyph(block).text("   * * UPLOADS * *   ").glyph(block).shade_out().blanks(4)
        .glyph(tee_left).end();
    // Ten-column number fields keep the right-hand boxes aligned: 1 + 3 + 37 + 3 + 1 + 3 + 1 + 10
    // + 10 + 1 + 1 + 3 + 4 + 1 = 79.
    p.glyph(tee_right).shade_in().glyph(block, 37).shade_out().text(" ").shade_in().glyph(block).text(" Files  - ")
        .text(number_field(s.files_uploaded_total)).text(" ").glyph(block).shade_out().blanks(4).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 4).blanks(40).shade_in().glyph(block).text(" KBytes - ")
        .text(number_field(s.kbytes_uploaded_total, true)).text(" ").glyph(block).shade_out().blanks(4).glyph(tee_left)
        .end();
    p.glyph(tee_right).shade_in().glyph(block, 8).text(" Caller  Information ").glyph(block, 8).shade_out().glyph(cross)
        .shade_in().glyph(block).text("  * * DOWNLOADS * *  ").glyph(block).shade_out().blanks(4).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" Established  Callers - ").text(number_field(s.callers_total))
        .text(" ").glyph(block).shade_out().text(" ").shade_in().glyph(block).text(" Files  - ")
        .text(number_field(s.files_downloaded_total)).text(" ").glyph(block).shade_out().blanks(4).glyph(tee_left)
        .end();
    p.glyph(tee_right).shade_in().glyph(block).text(" Expert Level Callers - ").text(number_field(s.expert_callers))
        .text(" ").glyph(block).shade_out().text(" ").shade_in().glyph(block).text(" KBytes - ")
        .text(number_field(s.kbytes_downloaded_total, true)).text(" ").glyph(block).shade_out().blanks(4)
        .glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" Super Expert Callers - ")
        .text(number_field(s.super_expert_callers)).text(" ").glyph(block).shade_out().text(" ").shade_in()
        .glyph(block, 23).shade_out().blanks(4).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" Within Last  15 Days - ").text(number_field(s.recent_callers))
        .text(" ").glyph(block).shade_out().blanks(4).glyph(cross).blanks(29).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block).text(" Locked  Out  Callers - ").text(number_field(s.locked_out_callers))
        .text(" ").glyph(block).shade_out().blanks(4).glyph(cross, 30).glyph(tee_left).end();
    p.glyph(tee_right).shade_in().glyph(block, 37).shade_out().blanks(4).glyph(cross, 30).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 4).blanks(43).glyph(cross, 30).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    // The bottom line gets no end(), as the page's last line has no line end.
    p.glyph(bottom_left).glyph(tee_up, 77).glyph(bottom_right);
    return p.take();
}

std::string system_ans_text(const board_summary& s, const sysdat_image& image)
{
    // The ESC bytes take no columns on screen, so the centring below passes the visible length:
    // three "\x1b[36m"-style sequences of five bytes each make 15 bytes to subtract.
    const std::string version = "\x1b[36mRunning \x1b[37mTRIBBS \x1b[36mVersion " + version_number(image);
    const std::string start = "\x1b[36mBBS Start Date: " + shown(image.start_date());
    const std::string calls = "\x1b[36mTotal Calls to Date: " + std::to_string(image.total_calls());
    const std::string sysop = sysop_text(s);
    // Lines 8 to 10 and 11 to 18 end the same way on the right.
    auto grey_right = [](page& p, std::size_t white) -> page& {
        return p.esc("[30m").glyph(cross, 4).esc("[37m").glyph(cross, white).glyph(tee_left).end();
    };
    // Adds nine columns (block, shade, four grey crosses, side piece) and ends the line. It
    // completes every row whose red box was opened by red_transfer or a heading.
    auto red_box_end = [](page& p) -> page& {
        return p.esc("[31m").glyph(block).shade_out().esc("[30m").glyph(cross, 4).esc("[37m").glyph(tee_left).end();
    };
    // Draws the 44-column left half of a caller row: the same columns as in the .ASC page, plus
    // colour changes that take no columns on screen.
    auto cyan_count = [](page& p, std::string_view label, std::int32_t value) -> page& {
        return p.glyph(tee_right).esc("[36m").shade_in().glyph(block).text(" ").esc("[33m").text(label)
            .text(number_field(value))
            .text(" ").esc("[36m").glyph(block).shade_out();
    };
    // Leaves the line open after the number and its blank; each call here is followed by
    // red_box_end, which closes the box and ends the line.
    auto red_transfer = [](page& p, std::string_view label, std::int32_t value, bool kilobytes) -> page& {
        p.esc("[30m").glyph(cross).esc("[31m").shade_in().glyph(block).text(" ").esc("[33m").text(label)
            .text(number_field(value, kilobytes)).text(" ");
        return p;
    };
    page p;
    p.esc("[2J").esc("[0;1m").glyph(top_left).glyph(tee_down, 13).esc("[0;34m").shade_in().glyph(block, 44).shade_out()
        .esc("[1;37m").glyph(tee_down, 14).glyph(top_right).end();
    // The board name and the sysop line share one row layout, so both are drawn by this loop, the
    // board name first.
    for (const std::string& name : {shown(s.bbs_name), sysop}) {
        p.glyph(tee_right).glyph(cross, 13).esc("[0;34m").shade_in().glyph(block).text(" ").esc("[1;33m")
            .text(centred(name, name.size(), 40)).text(" ").esc("[0;34m").glyph(block).shade_out().esc("[1;30m")
            .glyph(cross, 4).esc("[37m").glyph(cross, 10).glyph(tee_left).end();
    }
    p.glyph(tee_right).glyph(cross, 13).esc("[0;34m").shade_in().glyph(block, 44).shade_out().esc("[1;30m")
        .glyph(cross, 4).esc("[37m").glyph(cross, 10).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 17).esc("[30m").glyph(cross, 50).esc("[37m").glyph(cross, 10).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    p.glyph(tee_right).esc("[33m").shade_in().glyph(block, 10).esc("[47m ").esc("[0;30;47mBBS Information ")
        .esc("[1;33;40m").glyph(block, 10).shade_out().esc("[37m").glyph(cross, 34).glyph(tee_left).end();
    // The start date and calls lines below each carry one five-byte colour sequence, hence size()
    // - 5 there.
    p.glyph(tee_right).esc("[33m").shade_in().glyph(block).text(" ").text(centred(version, version.size() - 15, 33))
        .text(" ").esc("[33m").glyph(block).shade_out();
    grey_right(p, 30);
    p.glyph(tee_right).esc("[33m").shade_in().glyph(block).text(" ").text(centred(start, start.size() - 5, 33))
        .text(" ").esc("[33m").glyph(block).shade_out().esc("[30m").glyph(cross).esc("[31m").shade_in().glyph(block, 6)
        .esc("[47m ").esc("[0;30;47mTransfers ").esc("[1;31;40m").glyph(block, 6).shade_out().esc("[37m")
        .glyph(cross, 4).glyph(tee_left).end();
    p.glyph(tee_right).esc("[33m").shade_in().glyph(block).text(" ").text(centred(calls, calls.size() - 5, 33))
        .text(" ").esc("[33m").glyph(block).shade_out().esc("[30m").glyph(cross).esc("[31m").shade_in().glyph(block)
        .text(" ").esc("[35m  * * UPLOADS * *   ");
    red_box_end(p);
    p.glyph(tee_right).esc("[33m").shade_in().glyph(block, 37).shade_out();
    red_transfer(p, "Files  - ", s.files_uploaded_total, false);
    red_box_end(p);
    p.glyph(tee_right).glyph(cross, 4).esc("[30m").glyph(cross, 40).esc("[31m").shade_in().glyph(block).text(" ")
        .esc("[33mKBytes - ").text(number_field(s.kbytes_uploaded_total, true)).text(" ");
    red_box_end(p);
    p.glyph(tee_right).esc("[36m").shade_in().glyph(block, 8).esc("[47m ").esc("[0;30;47mCaller  Information ")
        .esc("[1;36;40m").glyph(block, 8).shade_out().esc("[37m").glyph(cross).esc("[31m").shade_in().glyph(block)
        .text(" ").esc("[35m * * DOWNLOADS * *  ");
    red_box_end(p);
    cyan_count(p, "Established  Callers - ", s.callers_total);
    red_transfer(p, "Files  - ", s.files_downloaded_total, false);
    red_box_end(p);
    cyan_count(p, "Expert Level Callers - ", s.expert_callers);
    red_transfer(p, "KBytes - ", s.kbytes_downloaded_total, true);
    red_box_end(p);
    cyan_count(p, "Super Expert Callers - ", s.super_expert_callers);
    p.esc("[30m").glyph(cross).esc("[31m").shade_in().glyph(block, 23).shade_out().esc("[30m").glyph(cross, 4)
        .esc("[37m").glyph(tee_left).end();
    cyan_count(p, "Within Last  15 Days - ", s.recent_callers);
    p.esc("[30m").glyph(cross, 4).esc("[37m").glyph(cross).esc("[30m").glyph(cross, 29).esc("[37m").glyph(tee_left)
        .end();
    cyan_count(p, "Locked Out   Callers - ", s.locked_out_callers);
    grey_right(p, 30);
    p.glyph(tee_right).esc("[36m").shade_in().glyph(block, 37).shade_out();
    grey_right(p, 30);
    p.glyph(tee_right).glyph(cross, 4).esc("[30m").glyph(cross, 43).esc("[37m").glyph(cross, 30).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    p.glyph(bottom_left).glyph(tee_up, 77).glyph(bottom_right).esc("[0m");
    return p.take();
}

namespace {

// Describes one top-five page so the .ASC and .ANS drawers can serve all three bulletins. The
// widths must add up to 79 columns: 2 × side + title_blocks + 8 for the top line, with blank_run =
// title_blocks + 6. For uploads that is 38 + 33 + 8. The section widths must satisfy 2 × blocks +
// name length = 47.
struct top_five_layout {
    // Title block: the width of the side runs and of the shaded title.
    std::size_t side;
    std::size_t title_blocks;
    std::string_view title;         // " Top Five Statistics - Uploads "
    std::string_view ans_title;     // ESC sequences included
    std::size_t blank_run;          // line 4's blanks
    std::string_view section1;      // " Files "
    std::size_t section1_blocks;
    std::string_view section2;
    std::size_t section2_blocks;
    // Select which two of the summary's six tables a page shows, first section then second.
    const top_five_table& (*table1)(const board_summary&);
    const top_five_table& (*table2)(const board_summary&);
    // Colours of the .ANS file.
    std::string_view title_colour;  // "[31m" or "[0;31m"
    std::string_view white;         // "[37m" or "[1;37m"
    std::string_view grey;          // "[30m" or "[1;30m"
    std::string_view section_colour;
    std::string_view section_bright;
    std::string_view name_colour;
};

const top_five_layout& layout_of(top_five_bulletin which)
{
    // Built once on first use and shared by every later call, so the returned reference stays
    // valid.
    static const top_five_layout uploads{
        19, 33, " Top Five Statistics - Uploads ", " \x1b[36mTop Five Statistics - \x1b[33mUploads ", 39,
        " Files ", 20, " Kilobytes ", 18,
        [](const board_summary& s) -> const top_five_table& { return s.top_upload_files; },
        [](const board_summary& s) -> const top_five_table& { return s.top_upload_kbytes; },
        "[31m", "[37m", "[30m", "[34m", "[1;34;40m", "[33m"};
    static const top_five_layout downloads{
        18, 35, " Top Five Statistics - Downloads ", " \x1b[36mTop Five Statistics - \x1b[33mDownloads ", 41,
        " Files ", 20, " Kilobytes ", 18,
        [](const board_summary& s) -> const top_five_table& { return s.top_download_files; },
        [](const board_summary& s) -> const top_five_table& { return s.top_download_kbytes; },
        "[31m", "[37m", "[30m", "[35m", "[1;35;40m", "[33m"};
    static const top_five_layout cal_msgs{
        10, 51, " Top Five Statistics - Callers & Message Posters ",
        " \x1b[1;36mTop Five Statistics - \x1b[33mCallers & Message Posters ", 57,
        " Callers ", 19, " Message Posters ", 15,
        [](const board_summary& s) -> const top_five_table& { return s.top_callers; },
        [](const board_summary& s) -> const top_five_table& { return s.top_posters; },
        "[0;31m", "[1;37m", "[1;30m", "[32m", "[1;32;40m", "[35m"};
    // The cases for cal_msgs and for any value outside the enum both fall through to the cal_msgs
    // layout.
    switch (which) {
    case top_five_bulletin::uploads: return uploads;
    case top_five_bulletin::downloads: return downloads;
    case top_five_bulletin::cal_msgs: break;
    }
    return cal_msgs;
}

// Both fields pad without cutting, so a name over 30 bytes or a value over 10 characters widens
// its row. Names are passed through shown() first, like every other text taken from the data
// files.
std::string name_field(const top_five_entry& entry) { return padded(shown(entry.name), 30); }
std::string value_field(const top_five_entry& entry) { return padded(std::to_string(entry.value), 10); }

}  // namespace

std::string top_five_asc_text(top_five_bulletin which, const board_summary& summary)
{
    const top_five_layout& l = layout_of(which);
    page p;
    p.glyph(top_left).glyph(tee_down, l.side).shade_in().glyph(block, l.title_blocks).shade_out()
        .glyph(tee_down, l.side).glyph(top_right).end();
    p.glyph(tee_right).glyph(cross, l.side).shade_in().glyph(block).text(l.title).glyph(block).shade_out().blanks(4)
        .glyph(cross, l.side - 4).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, l.side).shade_in().glyph(block, l.title_blocks).shade_out().blanks(4)
        .glyph(cross, l.side - 4).glyph(tee_left).end();
    // Here side + 4, blank_run and side - 4 add to 2 × side + title_blocks + 6, and with the two
    // side pieces that comes to 79.
    p.glyph(tee_right).glyph(cross, l.side + 4).blanks(l.blank_run).glyph(cross, l.side - 4).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    auto section = [&p](std::string_view name, std::size_t blocks, const top_five_table& table) {
        // Heading width is 32 + 2 × blocks + name length. For example, " Files " with 20 blocks
        // gives 32 + 40 + 7 = 79.
        p.glyph(tee_right).glyph(cross, 12).shade_in().glyph(block, blocks).text(name).glyph(block, blocks).shade_out()
            .glyph(cross, 12).glyph(tee_left).end();
        // All five places are drawn, including ones never filled, which show an empty name and 0.
        // Each section is therefore 8 lines, and 5 + 8 + 8 + 1 gives the 22-line page.
        for (const top_five_entry& entry : table) {
            p.glyph(tee_right).glyph(cross, 12).shade_in().glyph(block).text(" ").text(name_field(entry)).text(" - ")
                .text(value_field(entry)).text(" ").glyph(block).shade_out().blanks(4).glyph(cross, 8).glyph(tee_left)
                .end();
        }
        p.glyph(tee_right).glyph(cross, 12).shade_in().glyph(block, 47).shade_out().blanks(4).glyph(cross, 8)
            .glyph(tee_left).end();
        p.glyph(tee_right).glyph(cross, 16).blanks(53).glyph(cross, 8).glyph(tee_left).end();
    };
    section(l.section1, l.section1_blocks, l.table1(summary));
    section(l.section2, l.section2_blocks, l.table2(summary));
    p.glyph(bottom_left).glyph(tee_up, 77).glyph(bottom_right);
    return p.take();
}

std::string top_five_ans_text(top_five_bulletin which, const board_summary& summary)
{
    const top_five_layout& l = layout_of(which);
    // Only the Callers heading of this bulletin is drawn differently; every other line follows the
    // layout's colours.
    const bool cal_msgs = which == top_five_bulletin::cal_msgs;
    page p;
    p.esc("[2J").esc("[0;1m").glyph(top_left).glyph(tee_down, l.side).esc(l.title_colour).shade_in()
        .glyph(block, l.title_blocks).shade_out().esc(l.white).glyph(tee_down, l.side).glyph(top_right).end();
    p.glyph(tee_right).glyph(cross, l.side).esc(l.title_colour).shade_in().glyph(block).text(l.ans_title)
        .esc(l.title_colour).glyph(block).shade_out().esc(l.grey).glyph(cross, 4).esc("[37m").glyph(cross, l.side - 4)
        .glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, l.side).esc(l.title_colour).shade_in().glyph(block, l.title_blocks).shade_out()
        .esc(l.grey).glyph(cross, 4).esc("[37m").glyph(cross, l.side - 4).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, l.side + 4).esc("[30m").glyph(cross, l.blank_run).esc("[37m")
        .glyph(cross, l.side - 4).glyph(tee_left).end();
    p.glyph(tee_right).glyph(cross, 77).glyph(tee_left).end();
    auto section = [&](std::string_view name, std::size_t blocks, const top_five_table& table, bool first) {
        p.glyph(tee_right).glyph(cross, 12).esc(l.section_colour).shade_in();
        if (cal_msgs && first) {
            // The Callers heading is drawn with one block inside the grey field.
            p.glyph(block, blocks - 1).esc("[47m").glyph(block).text(" ").esc("[0;30;47m").text(name.substr(1));
        } else {
            // The grey background is switched on before the blank, so name.substr(1) leaves out
            // the name's own leading blank and the visible width stays that of the .ASC heading.
            p.glyph(block, blocks).esc("[47m ").esc("[0;30;47m").text(name.substr(1));
        }
        p.esc(l.section_bright).glyph(block, blocks).shade_out().esc("[37m").glyph(cross, 12).glyph(tee_left).end();
        for (const top_five_entry& entry : table) {
            p.glyph(tee_right).glyph(cross, 12).esc(l.section_colour).shade_in().glyph(block).text(" ")
                .esc(l.name_colour).text(name_field(entry)).text(" - ").text(value_field(entry)).text(" ")
                .esc(l.section_colour).glyph(block).shade_out().esc("[30m").glyph(cross, 4).esc("[37m").glyph(cross, 8)
                .glyph(tee_left).end();
        }
        p.glyph(tee_right).glyph(cross, 12).esc(l.section_colour).shade_in().glyph(block, 47).shade_out().esc("[30m")
            .glyph(cross, 4).esc("[37m").glyph(cross, 8).glyph(tee_left).end();
        p.glyph(tee_right).glyph(cross, 16).esc("[30m").glyph(cross, 53).esc("[37m").glyph(cross, 8).glyph(tee_left)
            .end();
    };
    // The true flag marks the first section, the only one the Callers heading rule can apply to.
    section(l.section1, l.section1_blocks, l.table1(summary), true);
    section(l.section2, l.section2_blocks, l.table2(summary), false);
    // The final "[0m" resets the colours after the last picture character, so they do not carry
    // over into what the caller sees next.
    p.glyph(bottom_left).glyph(tee_up, 77).glyph(bottom_right).esc("[0m");
    return p.take();
}

// clang-format on

int make_system_bulletins(const board_summary& summary, const sysdat_image& image)
{
    std::string buffer;
    if (!take_text_buffer(buffer)) {
        common::print("Memory allocation error in make_uploads_bulletins().  Aborting.\n\n");
        return writer_no_memory;
    }
    // The .ASC file is written and reported before the .ANS one. A failed file write is only
    // printed: the writer's result stays 0.
    write_bulletin("system.asc", "SYSTEM.ASC", in_buffer(buffer, system_asc_text(summary, image)));
    write_bulletin("system.ans", "SYSTEM.ANS", in_buffer(buffer, system_ans_text(summary, image)));
    return writer_ok;
}

namespace {

int make_top_five_bulletins(top_five_bulletin which, const board_summary& summary, std::string_view writer_name,
                            std::string_view asc_file, std::string_view ans_file, std::string_view shown)
{
    // The buffer is had before either page is built or any file opened, so running out of memory
    // creates no file at all.
    std::string buffer;
    if (!take_text_buffer(buffer)) {
        common::print("Memory allocation error in " + std::string(writer_name) + "().  Aborting.\n\n");
        return writer_no_memory;
    }
    write_bulletin(asc_file, std::string(shown) + ".ASC", in_buffer(buffer, top_five_asc_text(which, summary)));
    write_bulletin(ans_file, std::string(shown) + ".ANS", in_buffer(buffer, top_five_ans_text(which, summary)));
    return writer_ok;
}

}  // namespace

int make_uploads_bulletins(const board_summary& summary)
{
    // The files get lower-case names, while messages show the upper-case name with .ASC or .ANS
    // added.
    return make_top_five_bulletins(top_five_bulletin::uploads, summary, "make_uploads_bulletins", "uploads.asc",
                                   "uploads.ans", "UPLOADS");
}

// The downloads and calls writers share one allocation message.
int make_downloads_bulletins(const board_summary& summary)
{
    return make_top_five_bulletins(top_five_bulletin::downloads, summary, "make_downloads_bulletins", "dnloads.asc",
                                   "dnloads.ans", "DNLOADS");
}

int make_cal_msgs_bulletins(const board_summary& summary)
{
    return make_top_five_bulletins(top_five_bulletin::cal_msgs, summary, "make_downloads_bulletins", "cal_msgs.asc",
                                   "cal_msgs.ans", "CAL_MSGS");
}

}  // namespace boardsum
