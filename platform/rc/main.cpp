// vnxrc: checks one library's resources and writes the C++ source that
// compiles them in; on an error it names the places and writes nothing.
//
//   vnxrc [--ids HEADER]... [--manifest FILE] [--out SOURCE] [NAME=]PATH...
//
// The manifest lists the files as pairs of lines, NAME then PATH; a file on
// the command line is NAME=PATH, or PATH for a file named like its path.
// Without --out the resources are only checked.
#include "platform/rc/resource_compiler.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        if (!(out << text))
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int usage() {
    std::fprintf(
        stderr, "usage: vnxrc [--ids HEADER]... [--manifest FILE] [--out SOURCE] [NAME=]PATH...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> headers, errors;
    std::vector<std::pair<std::string, std::string>> files; // name, path
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ids" || arg == "--manifest" || arg == "--out") {
            if (++i == argc)
                return usage();
            if (arg == "--ids") {
                headers.push_back(argv[i]);
            } else if (arg == "--out") {
                out = argv[i];
            } else if (std::ifstream manifest(argv[i]); manifest) {
                std::string name, path;
                while (std::getline(manifest, name) && std::getline(manifest, path))
                    files.emplace_back(name, path);
            } else {
                errors.push_back(std::string(argv[i]) + ": cannot read the manifest");
            }
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            const size_t equals = arg.find('=');
            files.emplace_back(arg.substr(0, equals),
                               equals == std::string::npos ? arg : arg.substr(equals + 1));
        }
    }

    plat::rc::IdTable ids;
    for (const std::string& header : headers) {
        if (auto text = readFile(header))
            plat::rc::ReadIdHeader(*text, header, ids, errors);
        else
            errors.push_back(header + ": cannot read the id header");
    }
    std::vector<plat::rc::Source> sources;
    for (const auto& [name, path] : files) {
        if (auto text = readFile(path))
            sources.push_back({name, path, std::move(*text)});
        else
            errors.push_back(path + ": cannot read the resource file");
    }
    plat::rc::Result result = plat::rc::Compile(sources, ids);
    errors.insert(errors.end(), result.errors.begin(), result.errors.end());
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    if (!errors.empty()) {
        std::fprintf(stderr, "vnxrc: %zu error(s) in the resources; nothing written\n",
                     errors.size());
        return 1;
    }
    if (!out.empty() && !writeFile(out, plat::rc::EmbeddingSource(result.files))) {
        std::fprintf(stderr, "vnxrc: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
