// ANSIPAGE's pages in a real headless browser (chromium), held cell by cell
// to ansilove's picture of the same file: each cell's commonest colour the
// same, the foreground there wherever the picture has a glyph, and the text
// the page copies out equal to the screen's text.
#include "platform/cp437.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

// The program of the variable, else the usual place; empty when missing.
std::string tool(const char* variable, const char* usual)
{
    const char* given = std::getenv(variable);
    const std::string path = given != nullptr && *given != '\0' ? given : usual;
    return fs::exists(path) ? path : std::string();
}

std::string chromium() { return tool("SYSOPKIT_CHROMIUM", "/usr/bin/chromium"); }
std::string ansilove() { return tool("SYSOPKIT_ANSILOVE", "/usr/bin/ansilove"); }

// What keeps the pages from being compared, or nothing.
std::string browser_missing()
{
    if (testing_support::windows_programs())
        return "the Windows build writes the same pages, which the native run compares";
    if (chromium().empty()) return "no chromium (set SYSOPKIT_CHROMIUM, or apt-get install chromium)";
    if (ansilove().empty()) return "no ansilove (set SYSOPKIT_ANSILOVE, or apt-get install ansilove)";
    return {};
}

// Per cell of ansilove's picture (8 by 16 pixels) and of the page's
// screenshot (the grid's place read from the page itself, in a frame):
// each pixel taken as the DOS colour nearest to it; the picture's two
// commonest colours and their counts, the page's commonest, and how many of
// the page's pixels lie close to the picture's second colour. Then the
// grid's size and the text the page copies out.
constexpr const char* compare_script = R"(
const PAL=[0x000000,0xaa0000,0x00aa00,0xaa5500,0x0000aa,0xaa00aa,0x00aaaa,0xaaaaaa,
 0x555555,0xff5555,0x55ff55,0xffff55,0x5555ff,0xff55ff,0x55ffff,0xffffff];
function load(src){return new Promise(r=>{const i=new Image();i.onload=()=>r(i);i.src=src;});}
function pixels(img){const c=document.createElement('canvas');c.width=img.width;c.height=img.height;
 const x=c.getContext('2d');x.drawImage(img,0,0);return x.getImageData(0,0,img.width,img.height);}
function nearest(r,g,b){let best=0,bd=1e9;for(const p of PAL){
 const d=(r-(p>>16))**2+(g-((p>>8)&255))**2+(b-(p&255))**2;if(d<bd){bd=d;best=p;}}return best;}
function counts(d,x0,y0,x1,y1){const m=new Map();for(let y=y0;y<y1;y++)for(let x=x0;x<x1;x++){
 const i=(y*d.width+x)*4;const k=nearest(d.data[i],d.data[i+1],d.data[i+2]);m.set(k,(m.get(k)||0)+1);}
 return [...m.entries()].sort((a,b)=>b[1]-a[1]);}
function close(d,x0,y0,x1,y1,k){let n=0;const r=k>>16,g=(k>>8)&255,b=k&255;
 for(let y=y0;y<y1;y++)for(let x=x0;x<x1;x++){const i=(y*d.width+x)*4;
 if(Math.abs(d.data[i]-r)<=40&&Math.abs(d.data[i+1]-g)<=40&&Math.abs(d.data[i+2]-b)<=40)n++;}return n;}
async function main(){
 const frame=document.getElementById('page');
 const grid=frame.contentDocument.querySelector('.screen');const box=grid.getBoundingClientRect();
 const ref=pixels(await load(REF));const shot=pixels(await load(SHOT));
 const columns=ref.width/8,rows=ref.height/16,out=[];
 out.push([box.left,box.top,box.width,box.height,ref.width,ref.height].join(' '));
 for(let row=0;row<rows;row++)for(let col=0;col<columns;col++){
  const rc=counts(ref,col*8,row*16,col*8+8,row*16+16);
  const x0=Math.round(box.left)+col*8,y0=Math.round(box.top)+row*16;
  const pc=counts(shot,x0,y0,x0+8,y0+16);const second=rc.length>1?rc[1]:[rc[0][0],0];
  out.push([row,col,rc[0][0],rc[0][1],second[0],second[1],pc[0][0],pc[0][1],
   close(shot,x0,y0,x0+8,y0+16,second[0])].join(' '));}
 const cells=document.createElement('pre');cells.id='cells';cells.textContent=out.join('\n');
 const text=document.createElement('pre');text.id='text';text.textContent=grid.innerText;
 document.body.replaceChildren(cells,text);}
addEventListener('load',()=>main());
)";

std::string base64(const std::string& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

std::string escaped_attribute(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The text of the element with the id in a dumped page, its entities undone.
std::string element_text(const std::string& dom, const std::string& id)
{
    const std::string open = "<pre id=\"" + id + "\">";
    const std::size_t from = dom.find(open);
    if (from == std::string::npos) return {};
    const std::size_t start = from + open.size();
    const std::string raw = dom.substr(start, dom.find("</pre>", start) - start);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        static const std::pair<const char*, const char*> entities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", "\xc2\xa0"}};
        bool done = false;
        for (const auto& [name, text] : entities)
            if (raw.compare(i, std::strlen(name), name) == 0) {
                out += text;
                i += std::strlen(name) - 1;
                done = true;
                break;
            }
        if (!done) out += raw[i];
    }
    return out;
}

// A browser of its own for each test: its home, profile and scratch files
// in the test's folder.
class browser {
public:
    explicit browser(const fs::path& dir) : dir_(dir) { fs::create_directories(dir_ / "home"); }

    testing_support::run_result run(std::vector<std::string> args) const
    {
        testing_support::run_options o;
        // No --user-data-dir: with one, this chromium screenshots a page
        // before all of its text is drawn. Its own profile goes under HOME.
        o.args = {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.input_is_null = true;
        o.error_to_null = true;
        const std::string home = (dir_ / "home").string();
        o.env = {{"HOME", home}, {"TMPDIR", home}, {"XDG_CONFIG_HOME", home}, {"XDG_CACHE_HOME", home}};
        o.time_limit = std::chrono::seconds(60);
        return testing_support::run(chromium(), o);
    }

private:
    fs::path dir_;
};

struct comparison {
    std::vector<std::string> mismatches;  // one line a cell
    std::string grid;                     // "left top width height": the page's grid and the picture's size
    std::string text;                     // as the page copies it
    bool grid_matches = false;
};

// The page of the file next to ansilove's picture of it.
comparison compare(const fs::path& dir, const fs::path& screen_file, const fs::path& page_file)
{
    comparison result;
    const fs::path picture = dir / "picture.png";
    testing_support::run_options o;
    o.args = {"-S", "-q", "-o", picture.string(), screen_file.string()};
    o.input_is_null = true;
    EXPECT_EQ(testing_support::run(ansilove(), o).exit_code, 0);
    const std::string png = read_file(picture);
    if (png.size() < 24) {
        ADD_FAILURE() << "ansilove made no picture";
        return result;
    }
    const auto big_endian = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    const unsigned width = big_endian(16), height = big_endian(20);
    const browser b(dir);
    const fs::path shot = dir / "shot.png";
    const auto shot_run = b.run({"--hide-scrollbars", "--force-prefers-reduced-motion", "--force-device-scale-factor=1",
                                 "--window-size=" + std::to_string(width + 64) + "," + std::to_string(height + 64),
                                 "--screenshot=" + shot.string(), "file://" + fs::absolute(page_file).string()});
    EXPECT_EQ(shot_run.exit_code, 0);
    std::string script = compare_script;
    script.replace(script.find("REF"), 3, "'data:image/png;base64," + base64(png) + "'");
    script.replace(script.find("SHOT"), 4, "'data:image/png;base64," + base64(read_file(shot)) + "'");
    // The page in a frame of the same size as the screenshot's window, so
    // that its grid lies where it lay there.
    const fs::path compare_page = dir / "compare.html";
    write_file(compare_page,
               "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"page\" style=\"border:0;width:" +
                   std::to_string(width + 64) + "px;height:" + std::to_string(height + 64) + "px\" srcdoc=\"" +
                   escaped_attribute(read_file(page_file)) + "\"></iframe><script>" + script +
                   "</script></body></html>");
    const auto dump = b.run({"--dump-dom", "--virtual-time-budget=20000", "file://" + compare_page.string()});
    const std::string cells = element_text(dump.out, "cells");
    result.text = element_text(dump.out, "text");
    std::istringstream lines(cells);
    std::getline(lines, result.grid);
    {
        double left = 0, top = 0, w = 0, h = 0, pw = 0, ph = 0;
        std::istringstream g(result.grid);
        g >> left >> top >> w >> h >> pw >> ph;
        result.grid_matches = !result.grid.empty() && w == pw && h == ph;
    }
    const auto close = [](unsigned a, unsigned b) {
        for (const int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 40)
                return false;
        return true;
    };
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        std::istringstream f(line);
        int row = 0, column = 0;
        unsigned first = 0, first_count = 0, second = 0, second_count = 0, page = 0, page_count = 0, near_second = 0;
        f >> row >> column >> first >> first_count >> second >> second_count >> page >> page_count >> near_second;
        // A cell split evenly (a 50 % shade) has two commonest colours.
        const bool same = close(first, page) || (second_count * 10 >= first_count * 8 && close(second, page));
        // Where the picture has a glyph of another colour, the page has it too.
        const bool glyph = second_count * 100 < 128 * 12 || close(first, second) || near_second > 0;
        if (!same || !glyph) {
            char said[160];
            std::snprintf(said, sizeof said, "row %d column %d: picture %06x (%u) %06x (%u), page %06x (%u), %u near",
                          row, column, first, first_count, second, second_count, page, page_count, near_second);
            result.mismatches.push_back(said);
        }
    }
    if (count == 0) ADD_FAILURE() << "the browser compared nothing: " << dump.out.substr(0, 500);
    return result;
}

// The screen's text as the page should copy it: each row in Unicode, the
// blanks at its end left out, no empty rows at the end.
std::vector<std::string> rows_of(const std::string& text)
{
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// The text of a file that only colours and clears (a bulletin): its bytes
// without the sequences, line by line, as Unicode.
std::string text_of_plain_screen(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && (bytes[i] < '@' || bytes[i] > '~')) ++i;
            continue;
        }
        if (bytes[i] == '\r') continue;
        if (bytes[i] == '\n') {
            text += '\n';
            continue;
        }
        platform::append_cp437_as_utf8(text, static_cast<unsigned char>(bytes[i]));
    }
    return text;
}

std::string utf8_of(const std::string& cp437)
{
    std::string out;
    for (const char c : cp437) platform::append_cp437_as_utf8(out, static_cast<unsigned char>(c));
    return out;
}

// A SAUCE record for character data in ANSI, width columns wide.
std::string sauce(int width)
{
    std::string record = "SAUCE00" + std::string(35, 'T') + std::string(20, 'A') + std::string(20, 'G') + "20261213";
    record += std::string(4, '\0') + "\x01\x01";
    record += static_cast<char>(width & 255);
    record += static_cast<char>(width >> 8);
    record += std::string("\x19\0\0\0\0\0\0\0", 8) + std::string(22, '\0');
    return "\x1a" + record;
}

struct hand_made {
    const char* name;
    std::string bytes;
    std::string text;  ///< as the page should copy it
};

const std::vector<hand_made>& hand_made_screens()
{
    static const std::vector<hand_made> screens = [] {
        // A line a background: 16 cells of each foreground, 144 columns,
        // which the screen wraps after 80.
        std::string colours, colours_text;
        for (int background = 0; background < 8; ++background) {
            std::string line;
            for (const int bold : {0, 1})
                for (int foreground = 0; foreground < 8; ++foreground) {
                    colours += "\x1b[0;" + std::to_string(bold) + ";" + std::to_string(30 + foreground) + ";" +
                               std::to_string(40 + background) + "mX\xdb\xdf\xdc\xdd\xde\xb0\xb1\xb2";
                    line += "X\xdb\xdf\xdc\xdd\xde\xb0\xb1\xb2";
                }
            colours += "\x1b[0m\r\n";
            colours_text += utf8_of(line.substr(0, 80)) + "\n" + utf8_of(line.substr(80)) + "\n";
        }
        std::string controls;
        for (int b = 1; b < 0x20; ++b)
            if (b != '\t' && b != '\n' && b != '\r' && b != 0x1A && b != 0x1B) controls += static_cast<char>(b);
        controls += '\x7f';
        std::string high;
        for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
        // 128 bytes: the first 80 fill a row, the rest start the next.
        std::string controls_text =
            utf8_of(controls) + "\n" + utf8_of(high.substr(0, 80)) + "\n" + utf8_of(high.substr(80));
        std::vector<hand_made> list = {
            {"cursor moves", "A\x1b[5CB\x1b[3;4HC\x1b[sD\x1b[1;1HE\x1b[uF\x1b[2AG\x1b[1BH\x1b[3DI",
             "E    GB\n    I H\n   CF"},
            {"a clear", "AB\r\nCD\x1b[2J\x1b[1;36mEF\r\n\x1b[44mG", "EF\nG"},
            {"blink", "\x1b[5;1;33;44mBLINK\x1b[0m \x1b[5mslow", "BLINK slow"},
            {"control glyphs and the upper half", controls + "\r\n" + high, controls_text},
            {"every colour, block and shade", colours, colours_text},
            {"a tab and a wrapped line", "\tX\r\n" + std::string(85, 'W'),
             "        X\n" + std::string(80, 'W') + "\n" + std::string(5, 'W')},
            {"a SAUCE record", std::string(90, 'A') + "\r\nB" + sauce(100), std::string(90, 'A') + "\nB"},
            {"a screen wider than its lines", "\x1b[1;32mNarrow\r\nlines" + sauce(132), "Narrow\nlines"},
        };
        return list;
    }();
    return screens;
}

// ANSIPAGE's page of the screen, written into the folder as page.html.
fs::path page_of(const temp_dir& dir, const fs::path& screen_file)
{
    testing_support::run_options o;
    o.cwd = dir.str();
    o.args = {"-o", "page.html", screen_file.string()};
    o.input_is_null = true;
    EXPECT_EQ(testing_support::run(testing_support::program("ansipage"), o).exit_code, 0);
    return dir / "page.html";
}

class ansipage_in_a_browser : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ansipage_in_a_browser, agrees_with_ansilove_cell_for_cell)
{
    if (const std::string missing = browser_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const hand_made& screen = hand_made_screens()[GetParam()];
    SCOPED_TRACE(screen.name);
    temp_dir dir;
    write_file(dir / "SCREEN.ANS", screen.bytes);
    const comparison c = compare(dir.path(), dir / "SCREEN.ANS", page_of(dir, dir / "SCREEN.ANS"));
    EXPECT_TRUE(c.grid_matches) << c.grid;
    EXPECT_EQ(c.mismatches, std::vector<std::string>{});
    EXPECT_EQ(rows_of(c.text), rows_of(screen.text));
}

INSTANTIATE_TEST_SUITE_P(hand_made, ansipage_in_a_browser, ::testing::Range<std::size_t>(0, 8));

// BOARDSUM's eight bulletins of a sample board, each as a page.
class bulletin_in_a_browser : public ::testing::TestWithParam<const char*> {};

// The sample board's bulletins, made once for all the bulletin tests.
const fs::path& bulletins_folder()
{
    static temp_dir dir;
    static const bool made = [] {
        testing_support::run_options o;
        o.input_is_null = true;
        o.args = {(dir / "board").string(), "--callers", "300", "--seed", "1", "--date", "2026-06-15"};
        if (testing_support::run(testing_support::program("mkboard"), o).exit_code != 0) return false;
        fs::create_directories(dir / "bbs");
        fs::create_directories(dir / "bulletins");
        fs::copy_file(testing_support::program("boardsum"), dir / "bbs" / "boardsum");
        fs::copy_file(dir / "board" / "BOARDSUM.FIL", dir / "bbs" / "BOARDSUM.FIL");
        testing_support::run_options b;
        b.cwd = (dir / "bulletins").string();
        b.input_is_null = true;
        b.env = testing_support::faketime_env("@2026-06-15 12:00:00");
        return testing_support::run((dir / "bbs" / "boardsum").string(), b).exit_code == 0;
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

TEST_P(bulletin_in_a_browser, agrees_with_ansilove_cell_for_cell)
{
    if (const std::string missing = browser_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const fs::path bulletin = bulletins_folder() / "bulletins" / GetParam();
    ASSERT_TRUE(fs::exists(bulletin)) << bulletin;
    temp_dir dir;
    const comparison c = compare(dir.path(), bulletin, page_of(dir, bulletin));
    EXPECT_TRUE(c.grid_matches) << c.grid;
    EXPECT_EQ(c.mismatches, std::vector<std::string>{});
    EXPECT_EQ(rows_of(c.text), rows_of(text_of_plain_screen(read_file(bulletin))));
}

INSTANTIATE_TEST_SUITE_P(boardsum, bulletin_in_a_browser,
                         ::testing::Values("system.ans", "uploads.ans", "dnloads.ans", "cal_msgs.ans", "system.asc",
                                           "uploads.asc", "dnloads.asc", "cal_msgs.asc"));

// The comparison itself finds the classic fault: a page whose bold never
// brightens (the colours of SGR 1 taken as the dark ones) differs from
// ansilove's picture of a bulletin.
TEST(ansipage_in_a_browser, tells_a_page_whose_bold_never_brightens)
{
    if (const std::string missing = browser_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const fs::path bulletin = bulletins_folder() / "bulletins" / "system.ans";
    temp_dir dir;
    const fs::path page_file = page_of(dir, bulletin);
    std::string page = read_file(page_file);
    const char* const bright[] = {"#555555", "#ff5555", "#55ff55", "#ffff55",
                                  "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
    const char* const dark[] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa"};
    for (int i = 0; i < 8; ++i)
        for (std::size_t at = page.find(bright[i]); at != std::string::npos; at = page.find(bright[i], at))
            page.replace(at, 7, dark[i]);
    write_file(page_file, page);
    EXPECT_GT(compare(dir.path(), bulletin, page_file).mismatches.size(), 100U);
}

}  // namespace
