#include "common/frame.h"

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"

namespace common {

std::string& upcase_argument(std::string& argument) { return platform::upcase_ascii(argument); }

std::string switch_value(std::string& argument, bool cut)
{
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) return {};
    if (cut && argument.size() - (colon + 1) > switch_value_max) argument.resize(colon + 1 + switch_value_max);
    return argument.substr(colon + 1);
}

std::string join_dir_file(std::string_view directory, std::string_view file_name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += file_name;
    return path;
}

std::string program_dir(std::string_view own_file_name) { return platform::program_dir(own_file_name); }

void show_about_page()
{
    platform::clear_screen();
    print("sysopkit: six tools for the sysop of a TriBBS bulletin board\n"
          "\n"
          "  BOARDSUM  statistics bulletins        TWINSCAN  callers who joined twice\n"
          "  ROLLCALL  the user list, a page       GATEKEEP  the caller's level, checked\n"
          "  UPLIFT    the caller's level, raised  DURATION  how long a program ran\n"
          "\n"
          "Free software. How to build, use and test the tools, and where to\n"
          "report a fault, is told in README.md in the sysopkit source.\n");
}

void print(std::string_view text) { platform::console_write(text); }

void print_data(std::string_view data) { platform::console_write_data(data); }

void print_title_block(std::string_view title)
{
    print(title);
    print(maker_notice);
    print(support_line);
    print("\n");
}

int answered(int code)
{
    const std::string note = platform::environment_value(answer_note_variable);
    // A plain name in the folder the runner started us in; nothing else is
    // ever written on the variable's word.
    if (note.empty() || note.find_first_of("/\\:") != std::string::npos || note == "." || note == "..") return code;
    platform::open_options options;
    options.access = platform::access::write_only;
    options.fresh = true;
    options.text = true;
    platform::file written = platform::file::open(note, options);
    const std::string line = std::to_string(code) + "\n";
    // A note that is not whole is no answer: the runner then reports a failure.
    if (written.is_open() && written.write(line) == static_cast<std::int64_t>(line.size())) (void)written.close();
    return code;
}

int run_program(int argc, char** argv, int (*body)(std::vector<std::string>& args))
{
    // Before any file is opened: a closed standard stream must not be taken
    // by a data file.
    platform::prepare_standard_streams();
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back();
    const int code = body(args);
    platform::console_flush();
    // Standard output carries the program's own texts; a reason the host
    // refused a file goes beside them.
    if (const std::string note = platform::open_refusal_note(); !note.empty()) platform::console_write_error(note + "\n");
    return code;
}

}  // namespace common
