// docs/architecture.md's claims about the tree, held to it: every file and function its path
// tables ("| Hop | File | Function |") name exists where they say, and its index of each wing's
// files lists exactly the files there are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both tests join the document's relative paths to this build-time folder.
const fs::path kRoot = TARVELO_SOURCE_DIR;

// A document that cannot be opened gives no lines rather than an error, so the callers' own
// assertions have to catch it.
std::vector<std::string> DocLines()
{
    std::ifstream in(kRoot / "docs" / "architecture.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The `...` spans of a text.
std::vector<std::string> CodeSpans(const std::string& text)
{
    std::vector<std::string> spans;
    // Each round consumes an opening and a closing backtick; one left without a partner ends the
    // scan and its text is dropped.
    for (std::size_t open = text.find('`'); open != std::string::npos;) {
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        spans.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('`', close + 1);
    }
    return spans;
}

// Splits a table row at its bars and keeps the padding: "| Hop | File |" gives " Hop " and " File
// ", which is why headers are compared with their spaces. Starting at 1 skips the leading bar, and
// text after the last bar is dropped.
std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// A missing file yields an empty text, so the names looked up in it fail as well.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a named file, or of every source file in a named folder.
std::string TextAt(const fs::path& path)
{
    if (!fs::is_directory(path))
        return FileText(path);
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file())
            text += FileText(entry.path());
    }
    return text;
}

// The function a span names: its leading (qualified) identifier, last part only
// ("CWnd::SetDlgItemText" -> "SetDlgItemText", "PostMessageA(WM_PORT_TX_BYTE)" -> "PostMessageA").
std::string FunctionName(const std::string& span)
{
    // For "CWnd::SetDlgItemText" the scan takes all 20 characters, the last "::" is at 4, and the
    // name starts at 6. A span that opens with any other character gives an empty name, which the
    // caller skips.
    std::size_t end = 0;
    while (end < span.size() &&
           (std::isalnum(static_cast<unsigned char>(span[end])) || span[end] == '_' || span[end] == ':'))
        ++end;
    const std::string qualified = span.substr(0, end);
    const std::size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

// A textual test, not a parse: the name must stand directly before "(" and not continue a longer
// identifier, so "Read" matches "Read(" but neither "DoRead(" nor "ReadFile(". A call or a comment
// counts as much as a definition. A rejected hit moves the search on by one character.
bool NamesFunction(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool startsWord =
            at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        const std::size_t after = at + name.size();
        if (startsWord && after < text.size() && text[after] == '(')
            return true;
    }
    return false;
}

TEST(DocsTables, PathTablesNameFilesAndFunctionsThatExist)
{
    const std::vector<std::string> lines = DocLines();
    ASSERT_FALSE(lines.empty());
    int rows = 0;
    // Both stay -1 until a header row with the wanted columns is found.
    int fileColumn = -1;
    int functionColumn = -1;
    for (const std::string& line : lines) {
        // A line without a leading bar ends the table, so the next row with one is read as a
        // header again.
        if (line.rfind("|", 0) != 0) {
            fileColumn = functionColumn = -1;
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (fileColumn < 0) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i] == " File ")
                    fileColumn = static_cast<int>(i);
                if (cells[i] == " Function ")
                    functionColumn = static_cast<int>(i);
            }
            // A table without a Function column is not a path table; its rows keep being tried as
            // headers and are never checked.
            if (functionColumn < 0)
                fileColumn = -1;
            continue;
        }
        // Passes over the dashes under the header, and rows too short to have a Function cell to
        // index.
        if (line.rfind("|---", 0) == 0 || static_cast<int>(cells.size()) <= functionColumn)
            continue;
        ++rows;
        std::string text;
        // The texts of all paths in the cell are joined, so a function may be in any one of them.
        for (const std::string& path : CodeSpans(cells[fileColumn])) {
            EXPECT_TRUE(fs::exists(kRoot / path)) << path << " (named in: " << line << ")";
            text += TextAt(kRoot / path);
        }
        for (const std::string& span : CodeSpans(cells[functionColumn])) {
            const std::string name = FunctionName(span);
            if (name.empty())
                continue;
            EXPECT_TRUE(NamesFunction(text, name))
                << name << " is not in " << cells[fileColumn] << " (" << line << ")";
        }
    }
    // Without this floor, a reworded header would leave no row checked and the test would still
    // pass.
    EXPECT_GT(rows, 20) << "no path tables found";
}

TEST(DocsTables, TheIndexListsEveryFile)
{
    std::map<std::string, std::set<std::string>> listed; // wing folder -> rooms
    for (const std::string& line : DocLines()) {
        // An index line looks like "- `serial/`: `FileSend`, `PortMessages`": the first span, less
        // its slash, becomes the key and the rest its rooms.
        if (line.rfind("- `", 0) != 0 || line.find("/`: ") == std::string::npos)
            continue;
        std::vector<std::string> spans = CodeSpans(line);
        const std::string wing = spans.front();
        spans.erase(spans.begin());
        listed[wing.substr(0, wing.size() - 1)] = std::set<std::string>(spans.begin(), spans.end());
    }
    // The program's wings are folders of their own; the framework's and the platform's are the
    // sub-folders that build a library.
    std::set<std::string> folders{"app", "ui", "serial", "res"};
    for (const char* layer : {"framework", "platform"}) {
        for (const auto& entry : fs::directory_iterator(kRoot / layer)) {
            if (entry.is_directory() && fs::exists(entry.path() / "CMakeLists.txt"))
                folders.insert(std::string(layer) + "/" + entry.path().filename().string());
        }
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // Stops the test at the first wing without a line; past it, the lookups by folder below
        // find an existing entry.
        ASSERT_TRUE(listed.count(folder)) << "no index line for the wing " << folder;
        std::set<std::string> rooms;
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            // A room is the path inside the wing without its extension, so FileSend.h and
            // FileSend.cpp fall together as "FileSend", and a file in a sub-folder keeps that
            // folder in its name.
            fs::path room = fs::relative(entry.path(), kRoot / folder);
            room.replace_extension();
            rooms.insert(room.generic_string());
        }
        // Compared in both directions, so a new file left out of the index and an entry for a
        // removed file each fail by name.
        for (const std::string& room : rooms)
            EXPECT_TRUE(listed[folder].count(room)) << room << " is missing from the index";
        for (const std::string& room : listed[folder])
            EXPECT_TRUE(rooms.count(room)) << room << " is in the index but not in the tree";
    }
}

} // namespace
