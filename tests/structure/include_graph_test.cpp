// The source tree's shape, read from its #include lines: the layers' arrows point one way, no
// two rooms (a header with its source file) reach each other, and the program's headers need no
// Qt. The build refuses an include of a wing the target does not link at all; these checks catch
// what it cannot: an include that compiles only through another wing's PUBLIC link, a wing's
// private header (internal/) included from outside it, cycles within a wing, and a wing's public
// headers leaking Qt into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = TARVELO_SOURCE_DIR;
const char* const kProgramFolders[] = {"app", "ui", "serial", "res"};
const char* const kLayerFolders[] = {"app", "ui", "serial", "res", "framework", "platform"};

struct SourceFile {
    std::string path;                  // relative to the root, e.g. "framework/strings/gbk.h"
    std::vector<std::string> quoted;   // #include "..." targets that exist in the tree
    std::vector<std::string> angled;   // #include <...> targets
};

struct Include {
    bool angled;
    std::string name;
};

// The file an `#include` line names (std::regex would do, but GCC 12 warns inside it at -O1).
std::optional<Include> IncludedName(std::string_view line)
{
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with('#'))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include"))
        return std::nullopt;
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || (line.front() != '<' && line.front() != '"'))
        return std::nullopt;
    const bool angled = line.front() == '<';
    const std::size_t end = line.find(angled ? '>' : '"', 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return Include{angled, std::string(line.substr(1, end - 1))};
}

std::map<std::string, SourceFile> ReadTree()
{
    std::map<std::string, SourceFile> files;
    for (const char* folder : kLayerFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            SourceFile file;
            file.path = fs::relative(entry.path(), kRoot).generic_string();
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                const auto include = IncludedName(line);
                if (!include)
                    continue;
                if (include->angled)
                    file.angled.push_back(include->name);
                else if (fs::exists(kRoot / include->name))
                    file.quoted.push_back(include->name);
            }
            files[file.path] = file;
        }
    }
    return files;
}

// A wing is the folder ("framework/strings", "ui"); a wing's private headers in internal/ are
// part of it.
std::string WingOf(const std::string& path)
{
    std::string wing = path.substr(0, path.rfind('/'));
    if (wing.ends_with("/internal"))
        wing.resize(wing.size() - std::string("/internal").size());
    return wing;
}

std::string StemOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return path.substr(slash + 1, path.rfind('.') - slash - 1);
}

// A room is a header and its source file: "framework/strings/gbk". A file without such a partner
// belongs to the room whose name its own name extends ("byte_text_view_paint.cpp" implements
// part of byte_text_view, "byte_text_layout_walk.h" is the layout's private helper), else it is a
// room of its own.
std::map<std::string, std::string> RoomsOf(const std::map<std::string, SourceFile>& files)
{
    std::map<std::string, std::set<std::string>> extensions;  // wing/stem -> {".h", ".cpp"}
    for (const auto& [path, file] : files)
        extensions[WingOf(path) + "/" + StemOf(path)].insert(path.substr(path.rfind('.')));
    std::map<std::string, std::string> rooms;
    for (const auto& [path, file] : files) {
        const std::string wing = WingOf(path);
        std::string room = wing + "/" + StemOf(path);
        if (extensions[room].size() < 2) {
            std::string best;
            for (const auto& [candidate, found] : extensions)
                if (found.size() == 2 && room.rfind(candidate + "_", 0) == 0 && candidate.size() > best.size())
                    best = candidate;
            if (!best.empty())
                room = best;
        }
        rooms[path] = room;
    }
    return rooms;
}

// The layer a folder belongs to, lowest first.
int LayerOf(const std::string& path)
{
    if (path.rfind("platform/", 0) == 0)
        return 0;
    if (path.rfind("framework/", 0) == 0)
        return 1;
    return 2;  // the program: app, ui, serial, res
}

// The first cycle found in a directed graph, as its nodes in order; empty when there is none.
std::vector<std::string> FindCycle(const std::map<std::string, std::set<std::string>>& graph)
{
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        if (auto it = graph.find(node); it != graph.end()) {
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    auto start = std::find(path.begin(), path.end(), next);
                    cycle.assign(start, path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && visit(next))
                    return true;
            }
        }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto& [node, edges] : graph)
        if (state[node] == 0 && visit(node))
            return cycle;
    return {};
}

std::string Joined(const std::vector<std::string>& nodes)
{
    std::string text;
    for (const std::string& node : nodes)
        text += (text.empty() ? "" : " -> ") + node;
    return text;
}

TEST(IncludeGraph, LayersPointDownwardsOnly)
{
    for (const auto& [path, file] : ReadTree()) {
        for (const std::string& target : file.quoted) {
            // res/ counts as the program's: the framework finds its data through an interface.
            EXPECT_LE(LayerOf(target), LayerOf(path)) << path << " includes " << target;
        }
    }
}

TEST(IncludeGraph, NoCircleBetweenWingsOrRooms)
{
    const auto files = ReadTree();
    const auto roomOf = RoomsOf(files);
    std::map<std::string, std::set<std::string>> wings;
    std::map<std::string, std::set<std::string>> rooms;
    for (const auto& [path, file] : files) {
        for (const std::string& target : file.quoted) {
            if (WingOf(target) != WingOf(path))
                wings[WingOf(path)].insert(WingOf(target));
            const std::string& from = roomOf.at(path);
            const std::string& to = roomOf.at(target);
            if (to != from)
                rooms[from].insert(to);
        }
    }
    EXPECT_EQ(Joined(FindCycle(wings)), "");
    EXPECT_EQ(Joined(FindCycle(rooms)), "");
}

TEST(IncludeGraph, ProgramHeadersNeedNoQt)
{
    const auto files = ReadTree();
    for (const auto& [path, file] : files) {
        const bool programHeader =
            path.ends_with(".h") && std::any_of(std::begin(kProgramFolders), std::end(kProgramFolders),
                                                [&](const char* folder) { return WingOf(path) == folder; });
        if (!programHeader)
            continue;
        // Every header it reaches, and whether one of them includes a Qt header.
        std::set<std::string> seen;
        std::vector<std::string> chain;
        std::function<bool(const std::string&)> reachesQt = [&](const std::string& header) {
            if (!seen.insert(header).second)
                return false;
            chain.push_back(header);
            const auto it = files.find(header);
            if (it != files.end()) {
                for (const std::string& angled : it->second.angled)
                    if (angled.size() > 1 && angled[0] == 'Q') {
                        chain.push_back("<" + angled + ">");
                        return true;
                    }
                for (const std::string& next : it->second.quoted)
                    if (reachesQt(next))
                        return true;
            }
            chain.pop_back();
            return false;
        };
        EXPECT_FALSE(reachesQt(path)) << Joined(chain);
    }
}

// "a -> b" lines: every link between wings that the build configured.
std::set<std::string> BuildLinks()
{
    std::set<std::string> links;
    std::ifstream in(TARVELO_WING_LINKS);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            links.insert(line);
    return links;
}

// The same, read from the mermaid diagram in docs/architecture.md ("  a --> b" lines).
std::set<std::string> DocumentedLinks()
{
    std::set<std::string> links;
    std::ifstream in(kRoot / "docs" / "architecture.md");
    bool inDiagram = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```mermaid", 0) == 0)
            inDiagram = true;
        else if (line.rfind("```", 0) == 0)
            inDiagram = false;
        const std::size_t arrow = line.find("-->");
        if (!inDiagram || arrow == std::string::npos)
            continue;
        const auto trimmed = [](std::string text) {
            text.erase(0, text.find_first_not_of(" \t"));
            text.erase(text.find_last_not_of(" \t") + 1);
            return text;
        };
        links.insert(trimmed(line.substr(0, arrow)) + " -> " + trimmed(line.substr(arrow + 3)));
    }
    return links;
}

// The library a wing builds: "framework/strings" is tarvelo_framework_strings.
std::string TargetOf(const std::string& wing)
{
    std::string target = "tarvelo_" + wing;
    std::replace(target.begin(), target.end(), '/', '_');
    return target;
}

TEST(IncludeGraph, EveryIncludedWingIsLinkedDirectly)
{
    const std::set<std::string> built = BuildLinks();
    ASSERT_FALSE(built.empty()) << TARVELO_WING_LINKS;
    for (const auto& [path, file] : ReadTree()) {
        for (const std::string& target : file.quoted) {
            if (WingOf(target) == WingOf(path))
                continue;
            const std::string link = TargetOf(WingOf(path)) + " -> " + TargetOf(WingOf(target));
            EXPECT_TRUE(built.count(link)) << path << " includes " << target << " without the link " << link;
        }
    }
}

TEST(IncludeGraph, InternalHeadersStayInTheirWing)
{
    for (const auto& [path, file] : ReadTree()) {
        for (const std::string& target : file.quoted) {
            const bool internal = target.find("/internal/") != std::string::npos;
            EXPECT_FALSE(internal && WingOf(target) != WingOf(path)) << path << " includes " << target;
        }
    }
}

TEST(IncludeGraph, ArchitectureDiagramMatchesTheBuild)
{
    const std::set<std::string> built = BuildLinks();
    const std::set<std::string> documented = DocumentedLinks();
    ASSERT_FALSE(built.empty()) << TARVELO_WING_LINKS;
    for (const std::string& link : built)
        EXPECT_TRUE(documented.count(link)) << "built but not in docs/architecture.md: " << link;
    for (const std::string& link : documented)
        EXPECT_TRUE(built.count(link)) << "in docs/architecture.md but not built: " << link;
}

}  // namespace
