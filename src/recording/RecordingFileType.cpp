// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/RecordingFileType.h"

#include <algorithm>
#include <cctype>
#include <string>

// Picks a recording's file type from what follows the last dot in the path's last component, or
// keeps the caller's choice. In "a.wav/take" the dot belongs to the directory and does not count.
RecordingFileType RecordingFileTypeFor(std::string_view path, RecordingFileType chosen)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // ".wav" alone is a hidden file's name, not a suffix.
    if (dot == std::string_view::npos || dot == 0)
        return chosen;
    std::string suffix(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for other negative values.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix == "wav")
        return RecordingFileType::Wav;
    if (suffix == "flac" || suffix == "fla")
        return RecordingFileType::Flac;
    return chosen;
}
