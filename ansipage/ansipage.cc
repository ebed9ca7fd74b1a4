/*
 * Runs the ansipage command: run has parse turn the arguments into options, then hands each file
 * to convert, using standard input when no file is named. convert reads the bytes, renders them as
 * a screen with render_file, builds the HTML with page_html and writes the page to standard
 * output, to the --output path, or to NAME.html in the --output-dir folder. A page written to a
 * path goes through write_page, which writes a temporary file beside it and renames it into place.
 * A wrong command line is reported and ends the run with 2 before any file is read; a file that
 * fails is reported, and the other files are still converted.
 */
#include "ansipage/ansipage.h"

#include "ansipage/page.h"
#include "ansipage/screen.h"
#include "common/frame.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/signals.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace ansipage {

namespace {

// The values are the process's exit status, as the help text lists them.
enum exit_code : int { exit_done = 0, exit_file = 1, exit_usage = 2 };

constexpr std::string_view version_line = "ansipage (sysopkit) 1.0\n";

constexpr std::string_view help_text = "Usage: ansipage [OPTION]... [FILE]...\n"
                                       "Turn ANSI screens (code page 437 text with ANSI.SYS colour and cursor\n"
                                       "sequences, as a BBS shows them) into self-contained HTML pages: an\n"
                                       "80-column grid in the DOS palette, its text selectable and copied as\n"
                                       "Unicode. A SAUCE record's width is honoured; the record is not shown.\n"
                                       "\n"
                                       "With no FILE, or when FILE is -, read standard input and write the page\n"
                                       "to standard output.\n"
                                       "\n"
                                       "  -o, --output=PAGE      write the page to PAGE instead of standard output\n"
                                       "  -d, --output-dir=DIR   write each FILE's page into DIR as NAME.html (NAME\n"
                                       "                         the file's name without its extension)\n"
                                       "  -t, --title=TEXT       the page's title (default: the file's name)\n"
                                       "  -w, --columns=N        the screen's width, 1 to 1000 (default: the SAUCE\n"
                                       "                         record's, else 80)\n"
                                       "  -h, --help             show this help and exit\n"
                                       "      --version          show the version and exit\n"
                                       "\n"
                                       "A page is written whole beside its place and then put there in one step,\n"
                                       "so a web server never serves half a page.\n"
                                       "Exit status: 0 every page written; 1 a file could not be read or written;\n"
                                       "2 a wrong command line.\n"
                                       "Example: ansipage -d /var/www/bbs SYSTEM.ANS UPLOADS.ANS\n";

// Filled by parse; when an option is given twice, the later value wins, because each match
// overwrites the field.
struct options {
    std::optional<std::string> output;
    std::optional<std::string> output_dir;
    std::optional<std::string> title;
    // 0 means no --columns was given, so render_file takes the SAUCE width, or 80 when there is
    // none.
    int columns = 0;
    std::vector<std::string> files;
};

enum class parsed { run, help, version, wrong };

// The file's name without its folder.
std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name without its folder and extension.
std::string stem(const std::string& path)
{
    std::string name = base_name(path);
    // The dot > 0 test keeps a name that only starts with a dot whole: ".ANS" stays ".ANS", while
    // "SYSTEM.ANS" becomes "SYSTEM".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// What is wrong with the command line, said on standard error.
parsed wrong(const std::string& why)
{
    platform::console_write_error("ansipage: " + why + "\nTry 'ansipage --help' for more information.\n");
    return parsed::wrong;
}

// The options' values, taken as "--name=value", "--name value", "-x value"
// or "-xvalue".
parsed parse(const std::vector<std::string>& args, options& o)
{
    bool only_files = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-" and an empty argument count as file names, as does every argument after "--".
        if (only_files || a == "-" || a.empty() || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            only_files = true;
            continue;
        }
        if (a == "-h" || a == "--help") return parsed::help;
        if (a == "--version") return parsed::version;
        struct option_name {
            std::string_view shorter, longer;
            std::optional<std::string>* text;
        };
        // This is reset for each argument, so the width check below runs only when this argument
        // was -w or --columns.
        std::optional<std::string> columns_text;
        const option_name names[] = {{"-o", "--output", &o.output},
                                     {"-d", "--output-dir", &o.output_dir},
                                     {"-t", "--title", &o.title},
                                     {"-w", "--columns", &columns_text}};
        const option_name* found = nullptr;
        std::optional<std::string> value;
        // Each option is tried in three forms. An exact match such as "-w 120" takes the next
        // argument as its value, "--columns=120" splits at the '=', and "-w120" takes what follows
        // the two letters. "--output-dir=x" does not match "--output=", so it falls through to -d.
        for (const option_name& n : names) {
            if (a == n.shorter || a == n.longer) {
                found = &n;
                if (i + 1 == args.size()) return wrong("option '" + a + "' needs a value");
                value = args[++i];
            } else if (a.starts_with(std::string(n.longer) + "=")) {
                found = &n;
                value = a.substr(n.longer.size() + 1);
            } else if (a.size() > 2 && a.starts_with(n.shorter) && a[1] != '-') {
                found = &n;
                value = a.substr(2);
            }
            if (found) break;
        }
        if (!found) return wrong("unknown option '" + a + "'");
        *found->text = *value;
        if (columns_text) {
            int n = 0;
            const char* end = columns_text->data() + columns_text->size();
            // The value must be digits only: "12x" stops with at before end, and "+5" fails to
            // parse. Both are rejected, as are 0 and numbers above most_columns.
            const auto [at, error] = std::from_chars(columns_text->data(), end, n);
            if (error != std::errc() || at != end || n < 1 || n > most_columns)
                return wrong("'" + *columns_text + "' is not a width from 1 to 1000");
            o.columns = n;
        }
    }
    if (o.output && o.output_dir) return wrong("--output and --output-dir exclude each other");
    if (o.files.size() > 1 && !o.output_dir) return wrong("several files need --output-dir");
    // Only the first file is compared to "-", so "-" in a later place passes this check.
    if (o.output_dir && (o.files.empty() || o.files[0] == "-"))
        return wrong("--output-dir needs FILEs (standard input has no name)");
    // Two files of one name but for the extension would write one page.
    for (std::size_t i = 0; o.output_dir && i < o.files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (stem(o.files[i]) == stem(o.files[j]))
                return wrong("'" + o.files[j] + "' and '" + o.files[i] + "' would both be " + stem(o.files[i]) +
                             ".html");
    return parsed::run;
}

bool read_whole(const std::string& path, std::string& bytes)
{
    if (path == "-") return platform::read_all_input(bytes);
    platform::file f = platform::file::open(path, platform::open_options{});
    // A file that failed to open gets the length -1, so both failures take the same return false.
    const std::int64_t length = f ? f.length() : -1;
    if (length < 0) return false;
    bytes.assign(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::int64_t n = f.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) return false;
        // The loop stops early if the file reads shorter than its length, and resize keeps only
        // the bytes that were read. Bytes added after the length was taken are not read.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // A read counts as successful only if the close also succeeds.
    return f.close();
}

// The page written beside its place under a temporary name, then moved
// there in one step; empty, or why it could not be.
std::string write_page(const std::string& path, const std::string& page)
{
    // The temporary is in the same folder as the page, so the rename stays in one folder and the
    // page is never half-written under its own name.
    const std::string temporary = path + ".$$$";
    platform::removal_on_signal removal(temporary);
    platform::open_options o;
    o.access = platform::access::write_only;
    o.fresh = true;
    o.create_mode = 0644;  // a web page, for the web server to read
    platform::file f = platform::file::open(temporary, o);
    std::string why;
    // The failure reason is taken right after the call that failed, before remove_file can change
    // it.
    if (!f || f.write(page) < 0 || !f.close()) why = platform::last_failure_reason();
    else if (!platform::rename_file(temporary, path))
        why = "cannot replace it (" + platform::last_failure_reason() + ")";
    // Already a failure: the half-made page goes.
    if (!why.empty()) (void)platform::remove_file(temporary);
    // The guard is released only after the temporary has either been renamed to the page or
    // removed.
    removal.release();
    return why;
}

// One screen turned into its page; false (and said why) on a failure.
bool convert(const std::string& file, const options& o)
{
    std::string bytes;
    if (!read_whole(file, bytes)) {
        platform::console_write_error("ansipage: cannot read " + (file == "-" ? std::string("standard input") : file) +
                                      ": " + platform::last_failure_reason() + "\n");
        return false;
    }
    // The title is --title if given, otherwise "ANSI screen" for standard input, otherwise the
    // file's name without its folder.
    const std::string title = o.title ? *o.title : file == "-" ? std::string("ANSI screen") : base_name(file);
    const std::string page = page_html(render_file(bytes, o.columns), title);
    std::optional<std::string> target = o.output;
    if (o.output_dir) {
        const std::string& dir = *o.output_dir;
        // For example, -d /var/www/bbs with art/SYSTEM.ANS gives /var/www/bbs/SYSTEM.html; a
        // separator is added only when the folder lacks one.
        target = dir + (dir.ends_with('/') || dir.ends_with('\\') ? "" : "/") + stem(file) + ".html";
    }
    // "-o -" also writes to standard output. The result then depends on the flush, as there is no
    // file to close.
    if (!target || *target == "-") {
        platform::console_write_as_is(page);
        return platform::console_flush();
    }
    if (const std::string why = write_page(*target, page); !why.empty()) {
        platform::console_write_error("ansipage: cannot write " + *target + ": " + why + "\n");
        return false;
    }
    return true;
}

}  // namespace

int run(const std::vector<std::string>& args)
{
    options o;
    switch (parse(args, o)) {
    case parsed::help: platform::console_write_as_is(help_text); return exit_done;
    case parsed::version: platform::console_write_as_is(version_line); return exit_done;
    case parsed::wrong: return exit_usage;
    case parsed::run: break;
    }
    // With no files named, the run reads standard input. parse has already refused --output-dir in
    // this case.
    if (o.files.empty()) o.files.push_back("-");
    bool all_written = true;
    // convert is called before the && so that a failure does not short-circuit the rest: every
    // file is still attempted, and all_written stays false once any file fails.
    for (const std::string& file : o.files) all_written = convert(file, o) && all_written;
    return all_written ? exit_done : exit_file;
}

}  // namespace ansipage
