// The rows of a sample file list: the parent directory, the sub-directories and the WAV
// files of one directory, each row mapped to its file, with a selected row. Used by the
// record page and by the module pages' file lists (the scale list lists ".scl" files).
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sonavor
{
// Message thread only.
class SampleList
{
public:
    enum class RowKind { parent, directory, file };
    struct Row
    {
        juce::String text;   // "<..>", "<name>" or the file name without extension
        juce::File file;
        RowKind kind = RowKind::file;
    };

    // The list never climbs above root's parent (the directory above the samples folder).
    // extensions: the file extensions listed, each in the two spellings accepted (the
    // sample list's ".wav" and ".WAV").
    explicit SampleList (juce::File root = {}, juce::StringArray extensions = { ".wav", ".WAV" })
        : root (std::move (root)), extensions (std::move (extensions))
    {
    }

    void setRoot (const juce::File& newRoot) { root = newRoot; }
    const juce::File& getRoot() const noexcept { return root; }

    // Rebuilds the rows for directory: "<..>" first (its parent), then "<name>" for each
    // sub-directory and the name of each file with a listed extension (exactly as
    // spelt) not starting with ".", sorted
    // ignoring case. Selects the first row. A directory that cannot be read (gone, not a
    // directory) lists "<..>" alone. Files added or removed meanwhile show at the next call.
    void refresh (const juce::File& directory);
    // Rebuilds the current directory, keeping the selection on the same file if it is still
    // there (else on the same row number, limited).
    void refreshKeepingSelection();

    const juce::File& getDirectory() const noexcept { return directory; }
    // The folder shown, or root when that folder has been removed meanwhile (or none was
    // shown yet).
    juce::File getDirectoryOrRoot() const { return directory.isDirectory() ? directory : root; }
    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getNumRows() const noexcept { return (int) rows.size(); }
    int getSelectedRow() const noexcept { return selected; }
    void selectRow (int row);
    void selectNextRow() { selectRow (selected + 1); }
    void selectPreviousRow() { selectRow (selected - 1); }
    // The selected row, or null when the list is empty.
    const Row* selectedRow() const;

    // Opens the selected row when it is a directory that may be listed (not the directory
    // above root): true when the list now shows it.
    bool openSelectedDirectory();

    // True when file lies inside folder once every link on both paths is followed, so a
    // link or a "<..>" row cannot reach a file outside it. Any thread.
    static bool isInside (const juce::File& file, const juce::File& folder);

private:
    juce::File root, directory;
    juce::StringArray extensions;
    std::vector<Row> rows;
    int selected = 0;
};
} // namespace sonavor
