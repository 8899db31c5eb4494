// The rows of a sample file list.
#include "media/SampleList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace sonavor
{
void SampleList::refresh (const juce::File& dir)
{
    directory = dir;
    rows.clear();
    std::vector<Row> entries;
    if (dir.isDirectory())
    {
        // The listing is non-recursive and matches every name with "*". Filtering by extension
        // happens below.
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto f = entry.getFile();
            const auto fileName = f.getFileName();
            // Directories are added before the leading-dot test, so a directory named ".cache" is
            // listed and only hidden files are skipped.
            if (entry.isDirectory())
            {
                entries.push_back ({ "<" + fileName + ">", f, RowKind::directory });
                continue;
            }
            if (fileName.startsWithChar ('.'))
                continue;
            // StringArray::contains compares case-sensitively by default, so ".Wav" is listed only
            // if that spelling was passed in.
            if (extensions.contains (f.getFileExtension()))
                entries.push_back ({ f.getFileNameWithoutExtension(), f, RowKind::file });
        }
    }
    // Sorting happens before "<..>" is added, so the parent row always stays row 0. Directories
    // and files share one order by their row text, brackets included.
    std::sort (entries.begin(), entries.end(),
               [] (const Row& a, const Row& b) { return a.text.compareIgnoreCase (b.text) < 0; });
    rows.push_back ({ "<..>", dir.getParentDirectory(), RowKind::parent });
    rows.insert (rows.end(), entries.begin(), entries.end());
    selected = 0;
}

void SampleList::refreshKeepingSelection()
{
    const auto* before = selectedRow();
    // The file is captured before refresh, because refresh replaces the rows and resets selected
    // to 0.
    const auto keptFile = before != nullptr ? before->file : juce::File();
    const int keptRow = selected;
    refresh (directory);
    for (int r = 0; r < (int) rows.size(); ++r)
        if (rows[(size_t) r].file == keptFile)
        {
            selected = r;
            return;
        }
    // This falls back to the old row number, limited. If row 5 was selected and the list now has 4
    // rows, row 3 is selected.
    selectRow (keptRow);
}

void SampleList::selectRow (int row)
{
    // Before any refresh, rows is empty and selected stays 0. After a refresh there is always at
    // least the "<..>" row.
    selected = rows.empty() ? 0 : juce::jlimit (0, (int) rows.size() - 1, row);
}

const SampleList::Row* SampleList::selectedRow() const
{
    return juce::isPositiveAndBelow (selected, (int) rows.size()) ? &rows[(size_t) selected] : nullptr;
}

bool SampleList::openSelectedDirectory()
{
    const auto* row = selectedRow();
    if (row == nullptr || row->kind == RowKind::file || ! row->file.isDirectory())
        return false;
    // Never above the folder that holds the samples folder's own parent row.
    if (root != juce::File() && row->file == root.getParentDirectory())
        return false;
    // Opening a directory resets the selection to its "<..>" row.
    refresh (row->file);
    return true;
}

bool SampleList::isInside (const juce::File& file, const juce::File& folder)
{
    const auto real = [] (const juce::File& f) -> juce::String {
        char resolved[PATH_MAX];
        // realpath resolves links and "..", and fails for a path that does not exist. That gives
        // an empty string, which makes isInside false.
        return ::realpath (f.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
    };
    const auto realFile = real (file), realFolder = real (folder);
    // isAChildOf is true at any depth below the folder, but false for the folder itself.
    return realFile.isNotEmpty() && realFolder.isNotEmpty() && juce::File (realFile).isAChildOf (juce::File (realFolder));
}
} // namespace sonavor
