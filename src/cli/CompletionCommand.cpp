#include "CompletionCommand.h"

#include "CliContext.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace korvix::cli {

namespace {

enum class Value { None, Text, File, Folder };

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool mentions(const std::string& text, std::string_view word)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// What an option's value names, from how it is declared: its type name, its name, its description.
Value valueOf(const CLI::Option& option)
{
    // A flag expects no value: expected(0).
    if (option.get_expected_max() == 0)
        return Value::None;
    const std::string name = option.get_positional() ? option.get_name() : option.get_lnames().front();
    const std::string type = option.get_type_name();
    if (type == "DIR" || name == "DIR" || endsWith(name, "-dir"))
        return Value::Folder;
    if (type == "FILE" || mentions(name, "file") || name == "PATH" || mentions(option.get_description(), "file"))
        return Value::File;
    return Value::Text;
}

// One command's words: its subcommands, its options and those that take a value, and what a free
// argument (not an option) of it is.
struct Level
{
    std::string path; // the program and the command's words, blank-separated
    std::vector<std::string> commands;
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> valued;
    Value arguments = Value::None;
};

bool visible(const CLI::Option* option)
{
    return !option->get_group().empty();
}

void collect(const CLI::App& app, const std::string& path, std::vector<Level>& levels)
{
    Level level;
    level.path = path;
    for (const CLI::Option* option : app.get_options(visible)) {
        const Value value = valueOf(*option);
        if (option->get_positional()) {
            level.arguments = std::max(level.arguments, value);
            continue;
        }
        for (const std::string& name : option->get_lnames()) {
            level.options.push_back("--" + name);
            if (value != Value::None)
                level.valued.push_back("--" + name);
            if (value == Value::File)
                level.files.push_back("--" + name);
            if (value == Value::Folder)
                level.folders.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            level.options.push_back("-" + name);
            if (value != Value::None)
                level.valued.push_back("-" + name);
        }
    }
    const auto commands = app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
    for (const CLI::App* sub : commands)
        level.commands.push_back(sub->get_name());
    levels.push_back(level);
    for (const CLI::App* sub : commands)
        collect(*sub, path + " " + sub->get_name(), levels);
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// A bash associative array from each level's words.
std::string table(const char* name, const std::vector<Level>& levels, const std::vector<std::string> Level::*words)
{
    std::string text = std::string("    local -A ") + name + "=(\n";
    for (const Level& level : levels) {
        if (!(level.*words).empty())
            text += "        [\"" + level.path + "\"]=\"" + joined(level.*words) + "\"\n";
    }
    return text + "    )\n";
}

} // namespace

std::string bashCompletion(const CLI::App& app)
{
    std::vector<Level> levels;
    collect(app, app.get_name(), levels);
    const std::string root = app.get_name();
    std::string argumentKinds = "    local -A arguments=(\n";
    for (const Level& level : levels) {
        if (level.commands.empty() && (level.arguments == Value::File || level.arguments == Value::Folder))
            argumentKinds +=
                "        [\"" + level.path + "\"]=" + (level.arguments == Value::File ? "file" : "folder") + "\n";
    }
    argumentKinds += "    )\n";

    std::string function = root;
    std::replace(function.begin(), function.end(), '-', '_');
    // The program's own options (--data-dir, --trace) stand before or after the command's words.
    return "# bash completion for " + root + "; written by `" + root +
           " completion bash` from the tool's own commands.\n"
           "_" +
           function +
           "()\n"
           "{\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n" +
           table("commands", levels, &Level::commands) + table("options", levels, &Level::options) +
           table("valued", levels, &Level::valued) + table("files", levels, &Level::files) +
           table("folders", levels, &Level::folders) + argumentKinds + "    local root=\"" + root + "\" path=\"" +
           root +
           "\" i word\n"
           "    # The command's words so far; an option's value is no command.\n"
           "    for ((i = 1; i < cword; i++)); do\n"
           "        word=${words[i]}\n"
           "        if [[ \" ${valued[$path]-} ${valued[$root]-} \" == *\" $word \"* ]]; then\n"
           "            ((i++))\n"
           "        elif [[ \" ${commands[$path]-} \" == *\" $word \"* ]]; then\n"
           "            path+=\" $word\"\n"
           "        fi\n"
           "    done\n"
           "    if [[ \" ${valued[$path]-} ${valued[$root]-} \" == *\" $prev \"* ]]; then\n"
           "        if [[ \" ${folders[$path]-} ${folders[$root]-} \" == *\" $prev \"* ]]; then\n"
           "            _filedir -d\n"
           "        elif [[ \" ${files[$path]-} ${files[$root]-} \" == *\" $prev \"* ]]; then\n"
           "            _filedir\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "    [[ $split == true ]] && return\n"
           "    if [[ $cur == -* ]]; then\n"
           "        local own=\"${options[$path]-}\"\n"
           "        [[ $path != \"$root\" ]] && own+=\" ${valued[$root]-}\"\n"
           "        COMPREPLY=($(compgen -W \"$own\" -- \"$cur\"))\n"
           "    elif [[ -n ${commands[$path]-} ]]; then\n"
           "        COMPREPLY=($(compgen -W \"${commands[$path]}\" -- \"$cur\"))\n"
           "    elif [[ ${arguments[$path]-} == file ]]; then\n"
           "        _filedir\n"
           "    elif [[ ${arguments[$path]-} == folder ]]; then\n"
           "        _filedir -d\n"
           "    fi\n"
           "} &&\n"
           "    complete -F _" +
           function + " " + root + "\n";
}

void addCompletionCommand(CLI::App& app, int& exitCode)
{
    auto shell = std::make_shared<std::string>();
    auto* completion = app.add_subcommand("completion", "Print the shell completion script of korvix2-cli");
    completion->add_option("SHELL", *shell, "bash")->required()->check(CLI::IsMember({"bash"}));
    // The callback holds the parsed value's storage, which the parser writes into after this returns.
    completion->callback([shell, &app, &exitCode] {
        std::cout << bashCompletion(app);
        exitCode = ExitOk;
    });
}

} // namespace korvix::cli
